// The two scenes, "Menu" and "Game", built in code.
#pragma once

#include "platform/engine.h"

class MovingChar;

namespace scenes {

void registerAll(fl::Engine& engine);  // "Menu" and "Game"
void buildGame(fl::Scene& scene);
void buildMenu(fl::Scene& scene);

// The "Game" scene is built in parts, in this order; each part adds its objects and wires its
// references through this record.
struct GameScene {
  fl::Scene& scene;
  fl::Object* camera = nullptr;  // main camera
  fl::Object* canvas = nullptr;  // "Canvas", the widget layer
  fl::Object* character = nullptr;  // "Char"
  MovingChar* moving = nullptr;
};
void buildGameCommon(GameScene& g);  // camera, light, canvas (game_scene.cpp)
void buildGamePlayer(GameScene& g);  // Char, fists, aim points, captions, life icons (game_player.cpp)
void buildGameTrack(GameScene& g);   // generator, road, cubes, base line, scenery, fog (game_track.cpp)
void buildGameFlow(GameScene& g);    // game manager, choice cubes, adverts, tutorial overlay (game_flow.cpp)

}  // namespace scenes
