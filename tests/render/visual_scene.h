// A small scene with everything the renderer draws (cubes, a photo cube, fists, road, shards,
// sparks, captions, life icons, fog): for looking at, for screenshots and for the benchmark.
#pragma once

#include "platform/engine.h"

namespace rendertest {

struct VisualSceneOptions {
  int rows = 5;            // rows of cubes coming down the road
  int cubesPerRow = 3;     // up to 9 (the lanes)
  int shattered = 2;       // cubes broken into flying fragments
  int sparks = 40;         // particles
  bool captions = true;
  bool fog = true;
  bool road = true;
  bool fists = true;
  float fogStrength = 0.5f;  // the fog colour's w
};

void buildVisualScene(fl::Scene& s, const VisualSceneOptions& o);

}  // namespace rendertest
