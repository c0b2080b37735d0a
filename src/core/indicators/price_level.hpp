#pragma once
// Thresholds relative to the price level of a window, for the guards that
// ask whether a window moved enough to give a usable value (fisher's range,
// the sine waves' real part). A fixed threshold in price units meant nothing
// on a coin priced at 1e-8 (every window "flat") and too little on an index
// at 1e6; this one follows the level and keeps 0.001 where prices lie
// between 64 and 128, so data priced near 100 keeps its values bit for bit.
//
// The level is the window's largest magnitude rounded down to a power of
// two (its octave): exact, the same whatever order a window is scanned in,
// and scaled exactly when every price is multiplied by a power of two, as
// the threshold then is. A guard comparing a scaled quantity with it
// therefore decides the same way at every price level (short of overflow
// and of the subnormal range), and the values after it keep every bit.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "numeric/lanes.hpp"

namespace orvik::indicators::price_level {

inline constexpr std::uint64_t kExponentBits = 0x7ff0000000000000ULL;

// The largest power of two not above |x| for a normal x; +0.0 for zeros and
// subnormals; +inf for infinities and NaN (whose exponent bits are all set).
inline double octave(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & kExponentBits); }

template <std::size_t K>
inline numeric::Lanes<K> octave(const numeric::Lanes<K>& x) {
  using numeric::v2d;
  using numeric::v2u;
  numeric::Lanes<K> r;
  for (std::size_t i = 0; i < numeric::Lanes<K>::P; ++i)
    r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2u>(x.p[i]) & v2u{kExponentBits, kExponentBits});
  return r;
}

// The threshold per unit of octave: 0.001 / 64 (exact), so an octave of 64
// gives 0.001 itself.
inline constexpr double kFlatPerOctave = 0.001 / 64.0;

// The octave a window of zeros counts as, the smallest normal one: the
// threshold stays above 0, so a range of 0 is still at or below it and a
// division by it stays defined.
inline constexpr double kLeastOctave = 0x1p-1022;

// The flat threshold of a window whose octave is `o`.
inline double flat_threshold(double o) { return (o > kLeastOctave ? o : kLeastOctave) * kFlatPerOctave; }

template <std::size_t K>
inline numeric::Lanes<K> flat_threshold(const numeric::Lanes<K>& o) {
  const auto least = numeric::Lanes<K>::splat(kLeastOctave);
  return numeric::select(o > least, o, least) * kFlatPerOctave;
}

// The flat threshold of the window whose extremes are lo and hi: its
// largest magnitude is one of them.
inline double flat_threshold(double lo, double hi) {
  const double a = octave(lo), b = octave(hi);
  return flat_threshold(a > b ? a : b);
}

template <std::size_t K>
inline numeric::Lanes<K> flat_threshold(const numeric::Lanes<K>& lo,
                                                const numeric::Lanes<K>& hi) {
  const numeric::Lanes<K> a = octave(lo), b = octave(hi);
  return flat_threshold(numeric::select(a > b, a, b));
}

}  // namespace orvik::indicators::price_level
