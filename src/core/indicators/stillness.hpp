#pragma once
// How long a series has stood still, carried from bar to bar so that a bar
// costs one comparison: the last value and how many of the newest values
// equal it. A window whose values are one value throughout is still in exact
// arithmetic, whatever a running sum over it carries from the bars before;
// this test is exact (NaN is never still), so a window that moved by one ulp
// is not still. The count is rebuilt from the window a state keeps at the
// start of every call, so saved states need no field for it.
//
// Stillness is the count in doubles (exact far past any series), the form a
// lane record carries; Count is the one-series loops' form, an integer whose
// reset is a mask, which costs a bar less than a double under a branch.
#include <cstdint>
#include <span>

#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::stillness {

template <class T>
struct Stillness {
  T last, same;

  // From the values before the first bar, newest last (at least one).
  static double count(std::span<const double> before) {
    double n = 0.0;
    for (auto v = before.rbegin(); v != before.rend() && *v == before.back(); ++v) n = n + 1.0;
    return n;
  }
  static Stillness of(std::span<const double> before) { return {before.back(), count(before)}; }

  // Takes the bar's value x: whether the newest `n` values are one value.
  auto next(const T& x, const T& n) {
    same = simd_indicators::cleared(same, !(x == last)) + 1.0;
    last = x;
    return same >= n;
  }
};

struct Count {
  double last;
  std::uint64_t same;

  // From the values before the first bar, newest last (at least one).
  static Count of(std::span<const double> before) {
    return {before.back(), static_cast<std::uint64_t>(Stillness<double>::count(before))};
  }

  // Takes the bar's value x: whether the newest `n` values are one value.
  bool next(double x, std::uint64_t n) {
    same = (same & (std::uint64_t{0} - static_cast<std::uint64_t>(x == last))) + 1;
    last = x;
    return same >= n;
  }
};

}  // namespace orvik::indicators::stillness
