// The intro pose: the hands slide into place, then turn to face the road, before input opens.
#include "platform/engine.h"
#include "player/moving_char.h"
#include "tutorial/tutorial.h"

void MovingChar::IntroStep() {
  if (initsound) {
    startRoutine(IntroAnimInGame());
    initsound = false;
  }
  fl::Object* leftHand = leftfist->child(0);
  fl::Object* rightHand = rightfist->child(0);
  const fl::Vec3 zero{0.f};
  leftHand->setLocalPosition(fl::moveToward(leftHand->localPosition(), zero, 1.f));
  rightHand->setLocalPosition(fl::moveToward(rightHand->localPosition(), zero, 1.f));
  // A hand that has slid home first waits there: the turn starts only when both are in.
  if (!fl::approxEqual(leftHand->localPosition(), zero) || !fl::approxEqual(rightHand->localPosition(), zero)) return;

  const fl::Quat facing = fl::euler(0.f, 180.f, 0.f);
  leftHand->setLocalRotation(fl::rotateToward(leftHand->localRotation(), facing, 5.f));
  rightHand->setLocalRotation(fl::rotateToward(rightHand->localRotation(), facing, 5.f));
  if (!fl::approxEqual(leftHand->localRotation(), facing) || !fl::approxEqual(rightHand->localRotation(), facing)) return;

  initPlayer = false;
  if (engine().settings().getInt("GetTutorial", 0) == 0) {
    if (Tutorial* lesson = object().get<Tutorial>()) lesson->StartTutorial();
  }
}
