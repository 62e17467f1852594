// Vector, rotation and colour types with this game's conventions, over glm.
#pragma once

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace fl {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;  // RGBA, 0..1

inline constexpr Color redColor{1.f, 0.f, 0.f, 1.f};
inline constexpr Color blueColor{0.f, 0.f, 1.f, 1.f};
inline constexpr Color whiteColor{1.f, 1.f, 1.f, 1.f};
inline constexpr Color yellowColor{1.f, 235.f / 255.f, 4.f / 255.f, 1.f};

// World axes: x right, y up, z away from the player. A positive angle turns clockwise seen from the
// positive end of its axis. (That is the ordinary rotation formula applied to these left-handed
// coordinates, so glm's quaternions serve as they are.)
//
// Euler (x, y, z) in degrees: first z about the z axis, then x about the x axis, then y about the y
// axis, each about the parent's (fixed) axes: q = qy * qx * qz.
Quat euler(float xDeg, float yDeg, float zDeg);
inline Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
// The inverse of euler(): angles in degrees, each in [0, 360).
Vec3 eulerAngles(Quat q);

// Approximate equality used wherever positions or rotations are compared. The small ones are
// inline: the track's cubes call them in every step.
inline bool approxEqual(Vec3 a, Vec3 b) {  // squared length of the difference < 1e-10
  const Vec3 d = a - b;
  return glm::dot(d, d) < 1e-10f;
}
bool approxEqual(Quat a, Quat b);  // |dot| of the unit quaternions > 0.999999

// P toward T by at most maxDistance; T itself when within reach.
inline Vec3 moveToward(Vec3 p, Vec3 t, float maxDistance) {
  const Vec3 d = t - p;
  const float sq = glm::dot(d, d);
  if (sq <= maxDistance * maxDistance) return t;
  return p + d / std::sqrt(sq) * maxDistance;
}
// R toward T by at most maxDegrees; T itself when the angle between them is 0 or within reach.
Quat rotateToward(Quat r, Quat t, float maxDegrees);
// Angle between two rotations in degrees (0..180).
float angleBetween(Quat a, Quat b);
// Unsigned angle between two vectors in degrees; 0 when either is (nearly) zero.
float angleBetween(Vec3 a, Vec3 b);

}  // namespace fl
