#pragma once
// Whether a window of p bars holds a bar of some kind (a nonzero flow, a
// traded volume), known exactly beside running sums whose rounding residue
// cannot tell: the age of the newest such bar, 0 when it is the newest bar
// and one more with every bar since. The window holds one while the age is
// below p. The age moves in O(1) per bar, and a window's values give it back
// (a scan from the newest bar), so a saved state need not carry it.
//
// The one-series steps keep it as a count; the lanes as a double, exact far
// beyond any series (2^53 bars).
//
// Where a step has the leaving value at hand, the count of the window's
// nonzero values serves as well and needs no period (nonzero_count).
#include <cstddef>
#include <cstdint>

#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::window_age {

// What a state holds before its age is found from its window (a state just
// read): no age counts up to it.
inline constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

// The age one bar on: 0 where the entering bar is of the kind.
inline std::uint64_t next(std::uint64_t age, bool marked) { return marked ? 0 : age + 1; }
template <std::size_t K>
inline simd_indicators::Lanes<K> next(const simd_indicators::Lanes<K>& age, const simd_indicators::Mask<K>& marked) {
  return simd_indicators::select(marked, simd_indicators::Lanes<K>::zero(), age + 1.0);
}

// The age over a window of p bars, marked(k) answering for the bar k places
// before the newest; p when no bar of the window is of the kind.
template <class Marked>
inline std::uint64_t newest(std::uint64_t p, Marked&& marked) {
  for (std::uint64_t k = 0; k < p; ++k)
    if (marked(k)) return k;
  return p;
}

// The slot of the bar k places before the newest in a full ring of p slots
// whose oldest bar sits in slot `index` (k < p).
inline std::uint64_t slot_back(std::uint64_t index, std::uint64_t p, std::uint64_t k) {
  return index > k ? index - 1 - k : index + p - 1 - k;
}

// The count of nonzero values in a window one bar on, `entering` coming in
// and `leaving` going out; a NaN counts as nonzero. Exact in doubles.
template <class T>
inline T nonzero_count(const T& count, const T& entering, const T& leaving) {
  const T zero = simd_indicators::splat<T>(0.0), one = simd_indicators::splat<T>(1.0);
  return count + (simd_indicators::select(entering != zero, one, zero) -
                  simd_indicators::select(leaving != zero, one, zero));
}

// The count over values[0 .. n).
inline double nonzero_values(const double* values, std::size_t n) {
  double count = 0.0;
  for (std::size_t i = 0; i < n; ++i) count += values[i] != 0.0 ? 1.0 : 0.0;
  return count;
}

}  // namespace orvik::indicators::window_age
