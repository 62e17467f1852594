// Range reduction and series: plain arithmetic in a fixed order, nothing left to a library.
#include "platform/portable_math.h"

#include <cmath>
#include <limits>

namespace fl::pm {

namespace {

// pi / 2 as the sum of three doubles (Cody and Waite): x - k * pi/2 keeps its precision for the
// angles a game meets (far beyond any |x| < 1e5).
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050650619224932e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kPi = 3.14159265358979323846;

// sin and cos on [-pi/4, pi/4]: Taylor series to the 23rd / 22nd power, whose next term is far
// below the last bit of a double there. Horner's scheme from the innermost factor:
// sin r = r (1 - r^2/(2*3) (1 - r^2/(4*5) (1 - ...))), cos r = 1 - r^2/(1*2) (1 - r^2/(3*4) (...)).
double sinSeries(double r) {
  const double r2 = r * r;
  double t = 1.0;
  for (int n = 23; n >= 3; n -= 2) t = 1.0 - r2 / (static_cast<double>(n) * static_cast<double>(n - 1)) * t;
  return r * t;
}

double cosSeries(double r) {
  const double r2 = r * r;
  double t = 1.0;
  for (int n = 22; n >= 2; n -= 2) t = 1.0 - r2 / (static_cast<double>(n) * static_cast<double>(n - 1)) * t;
  return t;
}

// x = k * pi/2 + r with |r| <= pi/4 (a little over near the edges, still inside the series' reach).
double reduce(double x, long long& k) {
  const double q = std::nearbyint(x / kHalfPi);
  k = static_cast<long long>(q);
  return ((x - q * kHalfPi1) - q * kHalfPi2) - q * kHalfPi3;
}

// atan on [-1, 1]: halve the angle twice (atan x = 2 atan(x / (1 + sqrt(1 + x^2)))), then the
// series to the 41st power, whose terms are below 1e-27 for |x| <= tan(pi/16).
double atanSmall(double x) {
  x = x / (1.0 + std::sqrt(1.0 + x * x));
  x = x / (1.0 + std::sqrt(1.0 + x * x));
  const double x2 = x * x;
  double s = 0.0;
  for (int n = 41; n >= 3; n -= 2) s = 1.0 / static_cast<double>(n) - x2 * s;
  return 4.0 * (x - x * x2 * s);
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  long long k;
  const double r = reduce(x, k);
  switch (k & 3) {
    case 0: return sinSeries(r);
    case 1: return cosSeries(r);
    case 2: return -sinSeries(r);
    default: return -cosSeries(r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  long long k;
  const double r = reduce(x, k);
  switch (k & 3) {
    case 0: return cosSeries(r);
    case 1: return -sinSeries(r);
    case 2: return -cosSeries(r);
    default: return sinSeries(r);
  }
}

double atan(double x) {
  if (std::isnan(x)) return x;
  if (x > 1.0) return kHalfPi - atanSmall(1.0 / x);
  if (x < -1.0) return -kHalfPi - atanSmall(1.0 / x);
  return atanSmall(x);
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) {
    if (y == 0.0) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;  // +-0 or +-pi, as C's atan2
    return y > 0.0 ? kHalfPi : -kHalfPi;
  }
  // |y| <= |x|: atan of the small ratio directly; else from the other axis, so no ratio is huge.
  if (std::fabs(y) <= std::fabs(x)) {
    const double a = atan(y / x);
    if (x > 0.0) return a;
    return std::signbit(y) ? a - kPi : a + kPi;
  }
  const double a = atan(x / y);
  return y > 0.0 ? kHalfPi - a : -kHalfPi - a;
}

double asin(double x) {
  if (std::isnan(x)) return x;
  x = std::fmax(-1.0, std::fmin(1.0, x));
  return atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double acos(double x) {
  if (std::isnan(x)) return x;
  x = std::fmax(-1.0, std::fmin(1.0, x));
  return atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

Quat angleAxis(float angle, Vec3 v) {
  const float s = sin(angle * 0.5f);
  return Quat(cos(angle * 0.5f), v * s);
}

Quat slerp(Quat x, Quat y, float a) {
  Quat z = y;
  float cosTheta = glm::dot(x, y);
  // The short way round.
  if (cosTheta < 0.f) {
    z = -y;
    cosTheta = -cosTheta;
  }
  // Nearly the same rotation: sin(angle) would be almost zero, so interpolate linearly.
  if (cosTheta > 1.f - std::numeric_limits<float>::epsilon())
    return Quat(glm::mix(x.w, z.w, a), glm::mix(x.x, z.x, a), glm::mix(x.y, z.y, a), glm::mix(x.z, z.z, a));
  const float angle = acos(cosTheta);
  return (sin((1.f - a) * angle) * x + sin(a * angle) * z) / sin(angle);
}

}  // namespace fl::pm
