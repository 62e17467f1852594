// The side cube's bob between its two turning points.
#include "track/sidecube.h"

// Fixes both turning points from the starting x and z; each fixed tick then steps toward one,
// swapping on arrival.
void Sidecube::created() {
  const fl::Vec3 p = object().localPosition();
  firstpos = {p.x, 4.f, p.z};
  secondpos = {p.x, 7.f, p.z};
  currentTarget = firstpos;
}

void Sidecube::fixedTick() {
  const fl::Vec3 p = object().localPosition();
  if (fl::approxEqual(p, firstpos)) currentTarget = secondpos;
  if (fl::approxEqual(p, secondpos)) currentTarget = firstpos;
  // At 0.01 a tick, the 3-unit leg takes about 300 ticks.
  object().setLocalPosition(fl::moveToward(p, currentTarget, 0.01f));
}
