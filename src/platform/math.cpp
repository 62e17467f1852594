// The game's angle conventions and the toward-helpers, over glm.
#include "platform/math.h"

#include <algorithm>
#include <cmath>

#include "platform/portable_math.h"

namespace fl {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.f;
constexpr float kRadToDeg = 180.f / 3.14159265358979323846f;

float wrap360(float deg) {
  float r = std::fmod(deg, 360.f);
  if (r < 0.f) r += 360.f;
  // fmod of a value just below 0 can round up to exactly 360.
  if (r >= 360.f) r -= 360.f;
  // Tiny negatives from the inverse trigonometry read as 0, not 359.99999.
  if (r > 360.f - 1e-4f) r = 0.f;
  return r;
}
}  // namespace

Quat euler(float xDeg, float yDeg, float zDeg) {
  const Quat qx = pm::angleAxis(xDeg * kDegToRad, Vec3(1.f, 0.f, 0.f));
  const Quat qy = pm::angleAxis(yDeg * kDegToRad, Vec3(0.f, 1.f, 0.f));
  const Quat qz = pm::angleAxis(zDeg * kDegToRad, Vec3(0.f, 0.f, 1.f));
  return qy * qx * qz;
}

Vec3 eulerAngles(Quat q) {
  q = glm::normalize(q);
  // R = Ry * Rx * Rz. Its entries: m12 (row 1, col 2) = -sin x; the rest follow from there.
  const glm::mat3 m = glm::mat3_cast(q);  // m[col][row]
  const float sx = -m[2][1];
  float x, y, z;
  if (sx >= 0.99999f || sx <= -0.99999f) {
    // Gimbal lock: x = +-90, only y -+ z is defined; put it all into y.
    x = sx > 0.f ? 90.f : -90.f;
    z = 0.f;
    // With z = 0: m00 = cos y, m20 (row 0, col 2)... use the first column of Ry*Rx: (cos y, 0, -sin y).
    y = pm::atan2(-m[0][2], m[0][0]) * kRadToDeg;
  } else {
    x = pm::asin(sx) * kRadToDeg;
    y = pm::atan2(m[2][0], m[2][2]) * kRadToDeg;  // row 0 col 2 = sin y cos x, row 2 col 2 = cos y cos x
    z = pm::atan2(m[0][1], m[1][1]) * kRadToDeg;  // row 1 col 0 = cos x sin z, row 1 col 1 = cos x cos z
  }
  return {wrap360(x), wrap360(y), wrap360(z)};
}

bool approxEqual(Quat a, Quat b) {
  return std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))) > 0.999999f;
}

float angleBetween(Quat a, Quat b) {
  const float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  if (d >= 1.f) return 0.f;
  return 2.f * pm::acos(d) * kRadToDeg;
}

float angleBetween(Vec3 a, Vec3 b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-15f || lb < 1e-15f) return 0.f;
  const float c = glm::clamp(glm::dot(a, b) / (la * lb), -1.f, 1.f);
  return pm::acos(c) * kRadToDeg;
}

Quat rotateToward(Quat r, Quat t, float maxDegrees) {
  const float angle = angleBetween(r, t);
  if (angle == 0.f) return t;
  const float f = std::min(1.f, maxDegrees / angle);
  if (f >= 1.f) return t;
  if (f <= 0.f) return r;
  // Take the short way round: glm::slerp already flips for a negative dot.
  return glm::normalize(pm::slerp(r, t, f));
}

}  // namespace fl
