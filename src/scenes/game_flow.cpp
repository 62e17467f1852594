// The flow part of the "Game" scene.
#include "scenes/scenes.h"

namespace scenes {

void buildGameFlow(GameScene& g) {}

}  // namespace scenes
