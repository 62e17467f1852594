// Punch resolution: a pending gesture picks a lane and a fist and becomes that fist's flight target.
#include "platform/engine.h"
#include "player/moving_char.h"
#include "tutorial/tutorial.h"

namespace {

enum class Lead { Left, Right };

struct GestureRow {
  int stage;  // the tutorial stage that accepts it; also its lane
  Lead lead;
  void (Tutorial::*flag)(bool);
};

// Rows in the order they are tried; bounds are 32-bit float comparisons, upper bounds inclusive.
bool rowHolds(int row, fl::Vec3 direction, fl::Vec3 deltaDir, float angle) {
  const bool right = deltaDir.x > 0.f, left = deltaDir.x < 0.f;
  switch (row) {
    case 0: return direction.x == 0.f && direction.y == 0.f;           // tap
    case 1: return angle <= 22.5f;                                      // up
    case 2: return angle > 22.5f && angle <= 67.5f && right;            // up-right
    case 3: return angle > 67.5f && angle <= 112.5f && right;           // right
    case 4: return angle > 112.5f && angle <= 157.5f && right;          // down-right
    case 5: return angle > 157.5f;                                      // down
    case 6: return angle > 112.5f && angle <= 157.5f && left;           // down-left
    case 7: return angle > 67.5f && angle <= 112.5f && left;            // left
    case 8: return angle > 22.5f && angle <= 67.5f && left;             // up-left
    default: return false;
  }
}

const GestureRow kRows[9] = {
    {0, Lead::Left, static_cast<void (Tutorial::*)(bool)>(&Tutorial::Tappin)},
    {1, Lead::Left, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeVerticalUp)},
    {2, Lead::Left, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeUpRight)},
    {3, Lead::Left, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeHorizRight)},
    {4, Lead::Left, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeDownRight)},
    {5, Lead::Right, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeVerticalDown)},
    {6, Lead::Right, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeDownLeft)},
    {7, Lead::Right, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeHorizLeft)},
    {8, Lead::Right, static_cast<void (Tutorial::*)(bool)>(&Tutorial::SwipeUpLeft)},
};

}  // namespace

void MovingChar::ThrowStep() {
  if (!initpunch) return;

  fl::Object* left = leftfist.get();
  fl::Object* right = rightfist.get();
  const bool leftAtRest = fl::approxEqual(left->position(), leftfistPos);
  const bool rightAtRest = fl::approxEqual(right->position(), rightfistPos);
  fl::Object* leftLeading = leftAtRest ? left : (rightAtRest ? right : left);
  fl::Object* rightLeading = rightAtRest ? right : (leftAtRest ? left : right);
  // A fist without a collider (one-armed mode) cannot hit, so the other one takes every gesture.
  if (!left->get<fl::SphereCollider>()->enabled) leftLeading = rightLeading = right;
  if (!right->get<fl::SphereCollider>()->enabled) leftLeading = rightLeading = left;

  Tutorial* lesson = object().get<Tutorial>();
  bool taken = false;
  for (int row = 0; row < 9; ++row) {
    if (!rowHolds(row, direction, deltaDir, angle)) continue;
    const GestureRow& g = kRows[row];
    // A row the running lesson does not accept does not end the walk: a tap can still be taken as
    // the upward swipe in the up stage.
    if (tutorial && (!lesson || lesson->tutorialStage != g.stage)) continue;

    const fl::Vec3 aim = accTarget[static_cast<std::size_t>(g.stage)]->position();
    fl::Object* fist = g.lead == Lead::Left ? leftLeading : rightLeading;
    if (fist == left) {
      currentFlyTarhetLeft = aim;
    } else {
      currentFlyTarhetRight = aim;
    }
    if (lesson) (lesson->*g.flag)(true);
    taken = true;
    break;
  }
  if (tutorial && !taken && lesson) lesson->WrongGesture();
  initpunch = false;
}
