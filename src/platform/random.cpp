// Our own mapping of mt19937 output to ranges: the same draws on every standard library.
#include "platform/random.h"

namespace fl {

int Random::range(int a, int b) {
  if (b <= a) return a;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
  const uint64_t off = (static_cast<uint64_t>(next()) * span) >> 32;
  return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(off));
}

float Random::value() {
  // 24 bits so that the float never rounds up to 1.
  return static_cast<float>(next() >> 8) * (1.f / 16777216.f);
}

uint32_t deriveSeed(uint32_t runSeed, uint32_t index) {
  // splitmix64 finaliser over both numbers: neighbouring indices give unrelated seeds.
  uint64_t z = (static_cast<uint64_t>(runSeed) << 32 | index) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<uint32_t>(z >> 32);
}

}  // namespace fl
