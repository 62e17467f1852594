// The player part of the "Game" scene.
#include "scenes/scenes.h"

namespace scenes {

void buildGamePlayer(GameScene& g) {}

}  // namespace scenes
