// The scene registry of the game.
#include "scenes/scenes.h"

namespace scenes {

void registerAll(fl::Engine& engine) {
  engine.registerScene("Menu", buildMenu);
  engine.registerScene("Game", buildGame);
}

}  // namespace scenes
