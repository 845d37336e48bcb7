// The random numbers of the randomised sites: the same draws on every machine
// and compiler. The standard library's distributions are left alone, as their
// algorithms are the implementation's choice; the generator and the normal
// transform are written here.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vantorik::detail {

inline std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// xoshiro256** (Blackman and Vigna, 2018), its state filled by splitmix64
// from the seed and the stream. One stream per realisation: realisation i
// draws the same numbers whether it runs first, last, alone or on another
// machine.
struct Rng {
  std::uint64_t s[4];
  bool spare_ready = false;
  double spare = 0;

  Rng(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t x = seed;
    std::uint64_t y = stream ^ 0x632BE59BD9B4E019ull;
    x ^= splitmix64(y);
    for (auto& w : s) w = splitmix64(x);
  }

  static std::uint64_t rotl(std::uint64_t v, int k) { return (v << k) | (v >> (64 - k)); }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }

  // Uniform on (0, 1): 53 bits, never 0 (its logarithm is taken).
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }

  // Standard normal by the Box-Muller transform, the second value kept for
  // the next call.
  double normal() {
    if (spare_ready) {
      spare_ready = false;
      return spare;
    }
    const double r = std::sqrt(-2 * std::log(uniform()));
    const double a = 2 * std::numbers::pi * uniform();
    spare = r * std::sin(a);
    spare_ready = true;
    return r * std::cos(a);
  }
};

}  // namespace vantorik::detail
