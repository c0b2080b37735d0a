#pragma once
// The rolling minimum's window scan with the new value last, for C++ callers
// that keep the values before the newest bar apart from the newest one. The
// Python-facing lanes of min and of the indicators built on it take their
// extremes from extreme_rows.hpp instead.
#include <span>

#include "indicators/min_state.hpp"
#include "indicators/rolling_extreme_state.hpp"

namespace orvik::indicators::simd_indicators::min_simd {

// The minimum of `window` (the values before the newest bar, oldest first,
// at least one) and the newest value x, counted at position window.size():
// the window by blocks of 8, then x, which wins a tie. The position is that
// of the newest occurrence on data without NaN. A NaN x, or a NaN oldest
// window value, makes x the result.
inline indicators::min::Found find_min_simd(std::span<const double> window, double x) {
  return rolling_extreme::find_with_newest<rolling_extreme::Lowest>(window, x);
}

}  // namespace orvik::indicators::simd_indicators::min_simd
