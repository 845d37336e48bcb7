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
// one shuffle each way (within each half of a vector of four, whose halves
// then hold lanes 0 and 2, or 1 and 3, each half moved as it stands: halves
// shuffled out of the vectors first cost the sweeps a tenth more
// instructions). out and from point to pairs of doubles, real part first
// (std::complex<double>, fftw_complex).
template <class V>
[[gnu::always_inline]] inline void putlanes(double* out, std::size_t stride, const Lanes<V>& v) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  static_assert(w == 2 || w == 4);
  if constexpr (w == 2) {
    const twolanes h0 = __builtin_shufflevector(v.re, v.im, 0, 2), h1 = __builtin_shufflevector(v.re, v.im, 1, 3);
    std::memcpy(out, &h0, sizeof h0);
    std::memcpy(out + 2 * stride, &h1, sizeof h1);
  } else {
    const V even = __builtin_shufflevector(v.re, v.im, 0, 4, 2, 6);
    const V odd = __builtin_shufflevector(v.re, v.im, 1, 5, 3, 7);
    const char* e = reinterpret_cast<const char*>(&even);
    const char* o = reinterpret_cast<const char*>(&odd);
    std::memcpy(out, e, 16);
    std::memcpy(out + 2 * stride, o, 16);
    std::memcpy(out + 4 * stride, e + 16, 16);
    std::memcpy(out + 6 * stride, o + 16, 16);
  }
}
template <class V>
[[gnu::always_inline]] inline Lanes<V> getlanes(const double* from, std::size_t stride) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  static_assert(w == 2 || w == 4);
  V even, odd;
  if constexpr (w == 2) {
    std::memcpy(&even, from, 16);
    std::memcpy(&odd, from + 2 * stride, 16);
    return {__builtin_shufflevector(even, odd, 0, 2), __builtin_shufflevector(even, odd, 1, 3)};
  } else {
    char* e = reinterpret_cast<char*>(&even);
    char* o = reinterpret_cast<char*>(&odd);
    std::memcpy(e, from, 16);
    std::memcpy(o, from + 2 * stride, 16);
    std::memcpy(e + 16, from + 4 * stride, 16);
    std::memcpy(o + 16, from + 6 * stride, 16);
    return {__builtin_shufflevector(even, odd, 0, 4, 2, 6), __builtin_shufflevector(even, odd, 1, 5, 3, 7)};
  }
}
inline double* parts(complex* z) { return reinterpret_cast<double*>(z); }
inline const double* parts(const complex* z) { return reinterpret_cast<const double*>(z); }

}  // namespace vantorik::detail
