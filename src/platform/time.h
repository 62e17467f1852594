// Game time as the behaviours see it.
#pragma once

#include <cstdint>

namespace fl {

struct Time {
  double now = 0.0;            // game seconds since the engine started (stops while paused)
  double real = 0.0;           // seconds of frames run, paused or not (each cut to maxDelta): the clock
                               // of what goes on over a paused game, such as a full-screen advert
  float delta = 0.f;           // game seconds of this frame (at most maxDelta)
  float fixedDelta = 0.02f;    // length of one fixed step
  float maxDelta = 0.1f;       // a frame never advances game time by more than this
  uint64_t frame = 0;          // frames run
  uint64_t fixedStep = 0;      // fixed steps run
  float stepFraction = 0.f;    // game time past the last fixed step, in steps (0..1): what is drawn
                               // lies this far from the placements before that step to the current
  bool paused = false;         // window out of focus or a full-screen advert up: no game time passes
};

}  // namespace fl
