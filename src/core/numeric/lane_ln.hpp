#pragma once
// The natural logarithm of the Fisher lane kernels (fisher, ccfisher), from
// IEEE operations and correctly rounded fused multiply-adds, like the
// routines of lane_math.hpp: one template over double and Lanes<K>, so a
// lane gives the same bits whatever its group, partner or instruction-set
// level, and a test can run the one-series step with it.
//
// x = 2^k · m with √2/2 ≤ m < √2, read from the bits of x; with
// s = (m − 1) / (m + 1), ln m = 2 (s + s³/3 + … + s¹⁵/15), by Horner's rule
// in s² (seven fused steps), and ln x = k ln 2 + ln m, ln 2 split into its
// nearest double and the remainder (two fused steps). Over the arguments the
// Fisher kernels form, (1 + v) / (1 − v) with |v| ≤ 0.999, it stays within
// about 1.2e-14 of the correctly rounded logarithm; 1 gives 0 exactly and 2
// gives 0.6931471805599453.
//
// A NaN gives NaN, as the C library's log, so a lane that has seen a NaN
// price reports NaN as the one-series path does (a reading of the bits alone
// would give a number near 710 or −747). Zero, subnormal and negative
// arguments, which the kernels never form, are scaled by 2^54 first and give
// finite values that are no logarithm.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "numeric/lanes.hpp"

namespace orvik::numeric {

namespace lane_ln_detail {

inline constexpr std::int64_t kSmallest = 0x0010000000000000;     // 2^-1022: below it, zero and subnormals
inline constexpr std::uint64_t kFraction = 0x000FFFFFFFFFFFFFULL;
inline constexpr std::uint64_t kOne = 0x3FF0000000000000ULL;       // the exponent bits of 1.0
inline constexpr double kScale = 18014398509481984.0;              // 2^54
// A small integer i added to the bits of 2^52 + 2^51 gives that double plus i.
inline constexpr std::uint64_t kIntBias = 0x4338000000000000ULL;
inline constexpr double kIntBiasValue = 6755399441055744.0;

// The exponent field of x's bits with the sign bit as its top bit, read as a
// signed 12-bit number (an arithmetic shift by 52), as a double.
inline double exponent_of(std::int64_t bits) { return static_cast<double>(bits >> 52); }

template <std::size_t K>
Lanes<K> exponent_of(const v2m (&bits)[Lanes<K>::P]) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) {
    // The top 12 bits sign-extended: the logical shift, then its top bit
    // repeated; plus the bias, whose double is the bias plus the field.
    const v2u field = (std::bit_cast<v2u>(bits[i]) >> 52) ^ v2u{0x800, 0x800};
    const v2u biased = field + v2u{kIntBias - 0x800, kIntBias - 0x800};
    r.p[i] = std::bit_cast<v2d>(biased) - v2d{kIntBiasValue, kIntBiasValue};
  }
  return r;
}

}  // namespace lane_ln_detail

template <class T>
inline T lane_ln(const T& x) {
  namespace d = lane_ln_detail;
  const auto c = [](double v) { return splat<T>(v); };
  T m, e;
  if constexpr (std::is_same_v<T, double>) {
    double y = x;
    double lowered = 0.0;
    std::int64_t b = std::bit_cast<std::int64_t>(x);
    if (b < d::kSmallest) {
      y = x * d::kScale;
      lowered = -54.0;
      b = std::bit_cast<std::int64_t>(y);
    }
    m = std::bit_cast<double>((std::bit_cast<std::uint64_t>(b) & d::kFraction) | d::kOne);
    e = d::exponent_of(b) + lowered;
  } else {
    constexpr std::size_t P = T::P;
    v2m bits[P];
    for (std::size_t i = 0; i < P; ++i) bits[i] = std::bit_cast<v2m>(x.p[i]);
    Mask<T::size> small;
    for (std::size_t i = 0; i < P; ++i) small.p[i] = bits[i] < v2m{d::kSmallest, d::kSmallest};
    T lowered = c(0.0);
    // Decided once for the group: the kernels never form such an argument.
    if (small.any()) [[unlikely]] {
      const T y = select(small, x * d::kScale, x);
      lowered = select(small, c(-54.0), c(0.0));
      for (std::size_t i = 0; i < P; ++i) bits[i] = std::bit_cast<v2m>(y.p[i]);
    }
    for (std::size_t i = 0; i < P; ++i)
      m.p[i] = std::bit_cast<v2d>((std::bit_cast<v2u>(bits[i]) & d::kFraction) | d::kOne);
    e = d::exponent_of<T::size>(bits) + lowered;
  }
  // Exponent less the bias, one more where m is halved into [√2/2, √2).
  const auto high = m >= c(1.4142135623730951);
  m = select(high, m * 0.5, m);
  e = e + select(high, c(-1022.0), c(-1023.0));

  const T s = (m + c(-1.0)) / (m + c(1.0));
  const T z = s * s;
  T p = fma(z, c(0.06666666666666667), c(0.07692307692307693));
  p = fma(z, p, c(0.09090909090909091));
  p = fma(z, p, c(0.1111111111111111));
  p = fma(z, p, c(0.14285714285714285));
  p = fma(z, p, c(0.2));
  p = fma(z, p, c(0.3333333333333333));
  p = fma(z, p, c(1.0));
  T t = p * s;
  t = t + t;
  T r = fma(e, c(2.3190468138462996e-17), t);
  r = fma(e, c(0.6931471805599453), r);
  return select(x != x, x, r);
}

}  // namespace orvik::numeric
