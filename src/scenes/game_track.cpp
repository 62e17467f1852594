// The track part of the "Game" scene.
#include "scenes/scenes.h"

namespace scenes {

void buildGameTrack(GameScene& g) {}

}  // namespace scenes
