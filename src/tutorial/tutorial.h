// The first-run lesson of the nine gestures, on "Char" beside the player controller.
#pragma once

#include "platform/behaviour.h"

class MovingChar;

class Tutorial : public fl::BehaviourOf<Tutorial> {
 public:
  const char* typeName() const override { return "Tutorial"; }
  void visitFields(fl::FieldVisitor& v) override;

  void StartTutorial();
  fl::Routine PlayerTutorial();
  fl::Routine Timer();
  // The throw step took a gesture that this stage does not accept.
  void WrongGesture();

  // Gesture flags, set by the throw step when it takes the matching gesture.
  bool Tappin() const { return tappin; }
  void Tappin(bool v) { tappin = v; }
  bool SwipeHorizLeft() const { return swipeHorizLeft; }
  void SwipeHorizLeft(bool v) { swipeHorizLeft = v; }
  bool SwipeHorizRight() const { return swipeHorizRight; }
  void SwipeHorizRight(bool v) { swipeHorizRight = v; }
  bool SwipeVerticalUp() const { return swipeVerticalUp; }
  void SwipeVerticalUp(bool v) { swipeVerticalUp = v; }
  bool SwipeVerticalDown() const { return swipeVerticalDown; }
  void SwipeVerticalDown(bool v) { swipeVerticalDown = v; }
  bool SwipeUpRight() const { return swipeUpRight; }
  void SwipeUpRight(bool v) { swipeUpRight = v; }
  bool SwipeDownRight() const { return swipeDownRight; }
  void SwipeDownRight(bool v) { swipeDownRight = v; }
  bool SwipeUpLeft() const { return swipeUpLeft; }
  void SwipeUpLeft(bool v) { swipeUpLeft = v; }
  bool SwipeDownLeft() const { return swipeDownLeft; }
  void SwipeDownLeft(bool v) { swipeDownLeft = v; }

  fl::ObjectRef tutorial;  // the lesson overlay
  fl::ObjectRef timer;     // the countdown caption
  fl::Ref<MovingChar> moving;
  bool tappin = false;
  bool swipeHorizLeft = false;
  bool swipeHorizRight = false;
  bool swipeVerticalUp = false;
  bool swipeVerticalDown = false;
  bool swipeUpRight = false;
  bool swipeDownRight = false;
  bool swipeUpLeft = false;
  bool swipeDownLeft = false;
  int tutorialStage = 0;

 private:
  fl::Routine ShakeHand();
  fl::RoutineHandle shakeCou;  // not in the trace: only the look of the hand

  // The flag awaited in a stage (0 = tap, 1..8 = the swipes clockwise from up).
  bool& StageFlag(int stage);
};
