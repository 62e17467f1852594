// Swipe and tap input: one press and one release make a throw request for the next fixed tick.
#include <cmath>

#include "platform/engine.h"
#include "platform/portable_math.h"
#include "player/moving_char.h"

namespace {

float signOf(float v) { return v >= 0.f ? 1.f : -1.f; }

// Unsigned angle to screen-up in degrees. Worked in double so that the stored 32-bit angle is the
// correctly rounded value and the sector bounds (22.5, 67.5, ...) are met where a player expects them.
float angleToUp(fl::Vec3 raw) {
  const double x = raw.x, y = raw.y, z = raw.z;
  const double len = std::sqrt(x * x + y * y + z * z);  // times |up| = 1
  if (len < 1e-15) return 0.f;
  double c = y / len;
  c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
  return static_cast<float>(fl::pm::acos(c) * (180.0 / 3.14159265358979323846));
}

}  // namespace

void MovingChar::InputStep() {
  // Held back during the intro, after game over and while a continue runs; the tutorial halts the
  // world but still wants the player's gestures.
  if ((StopMoving || initPlayer) && !tutorial) return;

  const fl::PointerState& p = engine().input().pointer();
  if (p.wentDown) {
    // A press on a widget (the pause control) is the widget's, and so is its release.
    pressCounts_ = !engine().ui().pointerOverWidget();
    if (pressCounts_) startpos = fl::Vec3(p.position.x, p.position.y, 0.f);
  }
  if (p.wentUp && !pressCounts_) {
    pressCounts_ = true;
    return;
  }
  if (p.wentUp) {
    endPos = fl::Vec3(p.position.x, p.position.y, 0.f);
    const fl::Vec3 raw = endPos - startpos;
    deltaDir = fl::Vec3(signOf(raw.x), signOf(raw.y), signOf(raw.z));
    direction = fl::Vec3(std::fabs(raw.x), std::fabs(raw.y), std::fabs(raw.z));
    angle = angleToUp(raw);
    audioSource->playOneShot(swishSound);
    initpunch = true;
    onPunch = true;
  }
}
