// A seeded pseudo-random generator that each drawing behaviour owns: same seed, same draws, on every build.
#pragma once

#include <cstdint>
#include <random>

namespace fl {

class Random {
 public:
  explicit Random(uint32_t seed = 5489u) : gen_(seed) {}
  // A uniformly drawn integer n with a <= n < b; range(a, b) with b <= a yields a.
  // Mapped from the raw 32-bit output by our own rule (the standard distributions differ between
  // standard libraries, and replays must match everywhere).
  int range(int a, int b);
  // A float in [0, 1).
  float value();
  uint32_t next() { return static_cast<uint32_t>(gen_()); }

 private:
  std::mt19937 gen_;
};

// The seed of the k-th generator made in a run with the given run seed.
uint32_t deriveSeed(uint32_t runSeed, uint32_t index);

}  // namespace fl
