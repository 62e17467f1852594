// Fist flight: each fixed tick the fists move toward their targets, chase further cubes or turn home.
#include <cmath>

#include "platform/engine.h"
#include "player/moving_char.h"

namespace {

struct FistParts {
  fl::Object* fist;
  fl::Vec3& rest;
  fl::Vec3& target;
  fl::Animator* anim;
};

}  // namespace

void MovingChar::FlightStep() {
  FistParts fists[2] = {
      {rightfist.get(), rightfistPos, currentFlyTarhetRight, rightPunchAnim.get()},
      {leftfist.get(), leftfistPos, currentFlyTarhetLeft, leftPunchAnim.get()},
  };

  // The punch pose is measured before this tick's move.
  for (FistParts& f : fists) {
    const bool home = glm::distance(f.fist->position(), f.rest) < 1.f && fl::approxEqual(f.target, f.rest);
    if (f.anim) f.anim->setBool("FistIn", !home);
  }
  for (FistParts& f : fists) f.fist->setPosition(fl::moveToward(f.fist->position(), f.target, FistSpeed));
  for (FistParts& f : fists) {
    const fl::Vec3 p = f.fist->position();
    const bool idle = fl::approxEqual(p, f.rest) && fl::approxEqual(f.target, f.rest);
    f.fist->setTag(idle ? "IdleFist" : "Player");
  }

  for (FistParts& f : fists) {
    const fl::Vec3 p = f.fist->position();
    if (!fl::approxEqual(p, f.target)) continue;
    if (!f.fist->get<fl::SphereCollider>()->enabled || fl::approxEqual(p, f.rest)) {
      f.target = f.rest;
      continue;
    }
    // Cubes are listed in spawn order, so the last one in reach is the most recent (normally the
    // farthest); the fist passes through the nearer ones of its lane on the way.
    bool found = false;
    fl::Vec3 chase{0.f};
    for (fl::Object* cube : cubekeeper->children()) {
      const fl::Vec3 c = cube->position();
      const fl::Vec3 d = p - c;
      if (glm::distance(p, c) < cometoEnemyDist && (magneteBonus || (d.x == 0.f && d.y == 0.f))) {
        chase = c;
        found = true;
      }
    }
    f.target = found ? chase : f.rest;
  }
}
