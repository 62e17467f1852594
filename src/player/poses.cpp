// The fists' game-over and continue poses.
#include "player/moving_char.h"

// The poses come with the game-over flow.
void MovingChar::GameOverPoseStep() {}

// The poses come with the game-over flow.
void MovingChar::ContinuePoseStep() {}
