// The first-run lesson of the nine gestures. For now only its gesture gate: the overlay with the
// animated hand and the countdown caption come with the tutorial's own work.
#include "tutorial/tutorial.h"

#include "platform/engine.h"
#include "player/moving_char.h"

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
}

void Tutorial::StartTutorial() {
  startRoutine(PlayerTutorial());
  moving->StopMoving = true;
  moving->tutorial = true;
}

// Walks the stages on the gesture flags so that a first run can be played through; without the
// overlay nothing is shown yet.
fl::Routine Tutorial::PlayerTutorial() {
  bool* flags[9] = {&tappin,         &swipeVerticalUp,   &swipeUpRight,   &swipeHorizRight, &swipeDownRight,
                    &swipeVerticalDown, &swipeDownLeft, &swipeHorizLeft, &swipeUpLeft};
  *flags[0] = false;
  for (int stage = 0; stage < 9; ++stage) {
    while (!*flags[stage]) co_await fl::wait(0.01f);
    if (stage < 8) {
      *flags[stage + 1] = false;
      tutorialStage = stage + 1;
    }
  }
  startRoutine(Timer());
  co_await fl::wait(1.f);
}

fl::Routine Tutorial::Timer() {
  for (int i = 3; i >= 1; --i) co_await fl::wait(0.5f);
  moving->StopMoving = false;
  moving->tutorial = false;
  engine().settings().setInt("GetTutorial", 1);
}
