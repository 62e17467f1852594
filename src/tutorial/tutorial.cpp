// The first-run lesson of the nine gestures: an animated hand shows each one while the world stands
// still, then a countdown leads into play and the lesson is recorded as done.
#include "tutorial/tutorial.h"

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "player/moving_char.h"

namespace {

// The hand's slide per step in each swipe stage (index = stage), canvas units, y up.
const fl::Vec2 kHandMove[9] = {{0.f, 0.f},   {0.f, 3.f},   {3.f, 3.f},  {3.f, 0.f}, {3.f, -3.f},
                               {0.f, -3.f},  {-3.f, -3.f}, {-3.f, 0.f}, {-3.f, 3.f}};

// The overlay's line of the tap stage, after the hand (the scene may leave it out).
constexpr std::size_t kTapLine = 9;

}  // namespace

void Tutorial::visitFields(fl::FieldVisitor& v) {
  v.field("tutorial", tutorial);
  v.field("timer", timer);
  v.field("moving", moving.objectRef());
  v.field("tappin", tappin);
  v.field("swipeHorizLeft", swipeHorizLeft);
  v.field("swipeHorizRight", swipeHorizRight);
  v.field("swipeVerticalUp", swipeVerticalUp);
  v.field("swipeVerticalDown", swipeVerticalDown);
  v.field("swipeUpRight", swipeUpRight);
  v.field("swipeDownRight", swipeDownRight);
  v.field("swipeUpLeft", swipeUpLeft);
  v.field("swipeDownLeft", swipeDownLeft);
  v.field("tutorialStage", tutorialStage);
  // What the player sees, for the trace (copies).
  std::string countdown = timer && timer->activeSelf() && timer->get<fl::Text>() ? timer->get<fl::Text>()->text : "";
  v.field("timerText", countdown);
}

bool& Tutorial::StageFlag(int stage) {
  bool* flags[9] = {&tappin,         &swipeVerticalUp,   &swipeUpRight,  &swipeHorizRight, &swipeDownRight,
                    &swipeVerticalDown, &swipeDownLeft, &swipeHorizLeft, &swipeUpLeft};
  return *flags[stage];
}

void Tutorial::StartTutorial() {
  startRoutine(PlayerTutorial());
  moving->StopMoving = true;
  moving->tutorial = true;
}

// A scene built without the overlay (the controller's own test scenes) still gets the gesture gate
// and the stages; only the drawing is skipped.
fl::Routine Tutorial::PlayerTutorial() {
  fl::Object* overlay = tutorial.get();
  fl::Object* handObject = overlay ? overlay->child(8) : nullptr;
  fl::UiRect* hand = handObject ? handObject->get<fl::UiRect>() : nullptr;
  auto show = [overlay](std::size_t element, bool on) {
    if (overlay) overlay->child(element)->setActive(on);
  };
  if (overlay) overlay->setActive(true);
  if (handObject) handObject->setActive(true);
  const fl::Vec2 home = hand ? hand->anchoredPosition : fl::Vec2(0.f);
  tappin = false;

  // Stage 0: the hand swells and shrinks over the spot to tap. It keeps the size it has when the tap
  // comes; the later stages only move it.
  while (!tappin) {
    for (int i = 0; i < 50; ++i) {
      if (tappin) break;
      if (hand) {
        const float e = i <= 24 ? 1.f : -1.f;
        const fl::Vec2 parent = engine().ui().parentSize(*handObject);
        hand->setSize(hand->size(parent) + fl::Vec2(e), parent);
      }
      co_await fl::wait(0.01f);
    }
  }
  if (overlay && overlay->childCount() > kTapLine) show(kTapLine, false);
  show(0, true);
  swipeVerticalUp = false;
  tutorialStage = 1;

  for (int stage = 1; stage <= 8; ++stage) {
    bool& flag = StageFlag(stage);
    while (!flag) {
      for (int i = 0; i < 50; ++i) {
        if (flag) break;
        if (hand) hand->anchoredPosition = i == 0 ? home : hand->anchoredPosition + kHandMove[stage];
        co_await fl::wait(0.01f);
      }
    }
    if (stage < 8) {
      show(static_cast<std::size_t>(stage - 1), false);
      show(static_cast<std::size_t>(stage), true);
      StageFlag(stage + 1) = false;
      tutorialStage = stage + 1;
    }
  }
  if (overlay) overlay->setActive(false);
  startRoutine(Timer());
  co_await fl::wait(1.f);
}

// A gesture the stage does not take: the hand shakes its head, a short wobble about its centre that
// leaves its place and size to the stage's own animation.
void Tutorial::WrongGesture() {
  fl::Object* overlay = tutorial.get();
  fl::Object* hand = overlay && overlay->activeInHierarchy() && overlay->childCount() > 8 ? overlay->child(8) : nullptr;
  if (!hand || !hand->activeSelf()) return;
  if (shakeCou.running()) stopRoutine(shakeCou);
  shakeCou = startRoutine(ShakeHand());
}

fl::Routine Tutorial::ShakeHand() {
  fl::UiRect* rect = tutorial->child(8)->get<fl::UiRect>();
  const float swing[] = {14.f, -14.f, 10.f, -10.f, 5.f, -5.f, 0.f};
  for (float degrees : swing) {
    rect->rotation = fl::euler(0.f, 0.f, degrees);
    co_await fl::wait(0.04f);
  }
}

fl::Routine Tutorial::Timer() {
  fl::Object* caption = timer.get();
  fl::Text* text = caption ? caption->get<fl::Text>() : nullptr;
  if (caption) caption->setActive(true);
  for (int i = 3; i >= 1; --i) {
    if (text) text->text = std::to_string(i);
    co_await fl::wait(0.5f);
  }
  if (caption) caption->setActive(false);
  moving->StopMoving = false;
  moving->tutorial = false;
  engine().settings().setInt("GetTutorial", 1);
}
