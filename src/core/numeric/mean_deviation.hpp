#pragma once
// The commodity channel index's deviations of G lanes at once, each as
// cci::deviation sums it: the lane kernels (cci_simd.hpp) and the
// one-series run, which takes eight bars at a time as lanes (cci.cpp).
#include <cstddef>
#include <cstdint>

#include "numeric/lanes.hpp"

namespace orvik::numeric::mean_deviation {

// Lanes 4q .. 4q + 3 of x.
template <std::size_t G>
[[gnu::always_inline]] inline Lanes<4> quarter(const Lanes<G>& x, std::size_t q) {
  return Lanes<4>{{x.p[2 * q], x.p[2 * q + 1]}};
}

// Four lanes to a vector where the registers hold 32 bytes, a pair where
// they hold 16 (GCC keeps wider vectors in memory there).
#ifdef __AVX__
using wide_v = v4d;
using wide_u = v4u;
inline constexpr std::size_t kWide = 4;
template <std::size_t G>
[[gnu::always_inline]] inline wide_v part(const Lanes<G>& x, std::size_t i) {
  return __builtin_shufflevector(x.p[2 * i], x.p[2 * i + 1], 0, 1, 2, 3);
}
template <std::size_t G>
[[gnu::always_inline]] inline void put_part(Lanes<G>& x, std::size_t i, const wide_v& v) {
  x.p[2 * i] = __builtin_shufflevector(v, v, 0, 1);
  x.p[2 * i + 1] = __builtin_shufflevector(v, v, 2, 3);
}
#else
using wide_v = v2d;
using wide_u = v2u;
inline constexpr std::size_t kWide = 2;
template <std::size_t G>
[[gnu::always_inline]] inline wide_v part(const Lanes<G>& x, std::size_t i) {
  return x.p[i];
}
template <std::size_t G>
[[gnu::always_inline]] inline void put_part(Lanes<G>& x, std::size_t i, const wide_v& v) {
  x.p[i] = v;
}
#endif

// The deviations of G lanes whose windows all have n slots: cci::deviation
// lane by lane, the same operations in the same order, kWide lanes to a
// vector held in a register. A window summing slot after slot is a chain of
// n dependent additions per lane, so one loop carries every vector's chain
// and the chains' latencies overlap; a window summing eight ways (`blocks`
// > 0) already has eight independent chains, so each vector takes the ring
// alone, its eight partial sums in registers.
template <std::size_t G>
[[gnu::always_inline]] inline Lanes<G> wide_deviation(const Lanes<G>* w, std::uint64_t blocks, std::uint64_t n,
                                                      const Lanes<G>& mean) {
  constexpr std::size_t N = G / kWide;
  wide_u magnitude;
  for (std::size_t i = 0; i < kWide; ++i) magnitude[i] = 0x7fffffffffffffffULL;
  wide_v dev[N], m[N];
  for (std::size_t i = 0; i < N; ++i) {
    m[i] = part(mean, i);
    dev[i] = -wide_v{};  // -0.0 in every lane
  }
  // |slot j − mean| of the lanes of vector i (a pair just stored is
  // forwarded to its half).
  const auto add = [&] [[gnu::always_inline]] (wide_v& sum, std::uint64_t j, std::size_t i) {
    sum = sum + __builtin_bit_cast(wide_v, __builtin_bit_cast(wide_u, part(w[j], i) - m[i]) & magnitude);
  };
  if (blocks > 0) {
    for (std::size_t i = 0; i < N; ++i) {
      wide_v s[8] = {};
      for (std::uint64_t j = 0; j < blocks; j += 8)
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) add(s[k], j + k, i);
      dev[i] = ((((((s[0] + s[1]) + s[2]) + s[3]) + s[4]) + s[5]) + s[6]) + s[7];
    }
  }
  for (std::uint64_t j = blocks; j < n; ++j) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) add(dev[i], j, i);
  }
  Lanes<G> r;
  for (std::size_t i = 0; i < N; ++i) put_part(r, i, dev[i]);
  return r;
}

}  // namespace orvik::numeric::mean_deviation
