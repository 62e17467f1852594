// The few transcendental functions the game's state depends on, computed by our own code from
// + - * / and sqrt only, so that every build (g++ with glibc, emscripten with its own libm) gets the
// same bits. Each works in double and rounds once to float: the float results are those of a
// correctly rounded function in all but the rarest cases.
#pragma once

#include "platform/math.h"

namespace fl::pm {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
double asin(double x);  // x clamped to [-1, 1]
double acos(double x);  // x clamped to [-1, 1]

inline float sin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float tan(float x) {
  const double d = static_cast<double>(x);
  return static_cast<float>(sin(d) / cos(d));
}
inline float atan2(float y, float x) { return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x))); }
inline float asin(float x) { return static_cast<float>(asin(static_cast<double>(x))); }
inline float acos(float x) { return static_cast<float>(acos(static_cast<double>(x))); }

// glm's angleAxis and slerp, step for step, over the functions above.
Quat angleAxis(float angle, Vec3 axis);
Quat slerp(Quat x, Quat y, float a);

}  // namespace fl::pm
