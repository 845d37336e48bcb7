// Numbers side by side in the lanes of a vector, for the loops over
// thousands of frequencies, depths or oscillators: each lane makes
// the operations of the one-at-a-time loop in their order (no fused
// multiply-add), so every lane's result has the bits of that loop whatever
// the vector's width.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/column.h"

namespace vantorik::detail {

// Two lanes a vector on every processor; four where it has AVX
// (fourlanes_here), the same operations lane by lane, so the same bits. A
// loop in four lanes is built under target("avx") where VANTORIK_FOUR_LANES
// says the compiler can.
typedef double twolanes __attribute__((vector_size(16)));
typedef long long twolanebits __attribute__((vector_size(16)));
#if defined(__GNUC__) && defined(__x86_64__)
#define VANTORIK_FOUR_LANES 1
typedef double fourlanes __attribute__((vector_size(32)));
typedef long long fourlanebits __attribute__((vector_size(32)));
inline bool fourlanes_here() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}
#else
inline bool fourlanes_here() { return false; }
#endif

template <class V>
struct Lanes {
  V re, im;
};

// Every lane the same value.
template <class V>
[[gnu::always_inline]] inline Lanes<V> samelanes(complex x) {
  Lanes<V> v{};
  for (std::size_t j = 0; j < sizeof(V) / sizeof(double); ++j) {
    v.re[j] = x.real();
    v.im[j] = x.imag();
  }
  return v;
}

// The products and sums of detail::times and the plain parts' ones.
template <class V>
[[gnu::always_inline]] inline Lanes<V> times(const Lanes<V>& x, const Lanes<V>& y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
template <class V>
[[gnu::always_inline]] inline Lanes<V> plus(const Lanes<V>& x, const Lanes<V>& y) {
  return {x.re + y.re, x.im + y.im};
}
template <class V>
[[gnu::always_inline]] inline Lanes<V> minus(const Lanes<V>& x, const Lanes<V>& y) {
  return {x.re - y.re, x.im - y.im};
}

// The lanes to interleaved complex numbers, lane j at out[j stride], and
// back from them: each lane's pair of parts moved whole, the lanes paired by
// shuffles (those within each half of a vector of four, whose halves hold
// lanes 0 and 2, or 1 and 3). out and from point to pairs of doubles, real
// part first (std::complex<double>, fftw_complex). At -O3 these halves
// shuffled out cost no more than moving each half of a vector as it stands
// (at -O2 they cost the recorded-motion sweeps a tenth more).
template <class V>
[[gnu::always_inline]] inline void putlanes(double* out, std::size_t stride, const Lanes<V>& v) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  static_assert(w == 2 || w == 4);
  twolanes h[w];
  if constexpr (w == 2) {
    h[0] = __builtin_shufflevector(v.re, v.im, 0, 2);
    h[1] = __builtin_shufflevector(v.re, v.im, 1, 3);
  } else {
    const V even = __builtin_shufflevector(v.re, v.im, 0, 4, 2, 6);
    const V odd = __builtin_shufflevector(v.re, v.im, 1, 5, 3, 7);
    h[0] = __builtin_shufflevector(even, even, 0, 1);
    h[1] = __builtin_shufflevector(odd, odd, 0, 1);
    h[2] = __builtin_shufflevector(even, even, 2, 3);
    h[3] = __builtin_shufflevector(odd, odd, 2, 3);
  }
  for (std::size_t j = 0; j < w; ++j) std::memcpy(out + 2 * j * stride, &h[j], sizeof h[j]);
}
template <class V>
[[gnu::always_inline]] inline Lanes<V> getlanes(const double* from, std::size_t stride) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  static_assert(w == 2 || w == 4);
  twolanes p[w];
  for (std::size_t j = 0; j < w; ++j) std::memcpy(&p[j], from + 2 * j * stride, sizeof p[j]);
  if constexpr (w == 2) {
    return {__builtin_shufflevector(p[0], p[1], 0, 2), __builtin_shufflevector(p[0], p[1], 1, 3)};
  } else {
    const V even = __builtin_shufflevector(p[0], p[2], 0, 1, 2, 3);
    const V odd = __builtin_shufflevector(p[1], p[3], 0, 1, 2, 3);
    return {__builtin_shufflevector(even, odd, 0, 4, 2, 6), __builtin_shufflevector(even, odd, 1, 5, 3, 7)};
  }
}
inline double* parts(complex* z) { return reinterpret_cast<double*>(z); }
inline const double* parts(const complex* z) { return reinterpret_cast<const double*>(z); }

}  // namespace vantorik::detail
