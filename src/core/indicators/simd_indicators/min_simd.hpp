#pragma once
// The rolling minimum in lanes: the lane state of K min trackers, the window
// scan the lane kernels share, and their rescan.
#include <cstddef>
#include <span>

#include "indicators/min_state.hpp"
#include "indicators/simd_indicators/extreme_simd.hpp"

namespace orvik::indicators::simd_indicators::min_simd {

// The minimum of `window` (the values before the newest bar, oldest first,
// at least one) and the newest value x, counted at position window.size():
// the window by blocks of 8, then x, which wins a tie. The position is that
// of the newest occurrence on data without NaN. A NaN x, or a NaN oldest
// window value, makes x the result.
inline indicators::min::Found find_min_simd(std::span<const double> window, double x) {
  const auto [q, e] = indicators::min::find_min_simd<8>(window);
  return x > e ? indicators::min::Found{q, e} : indicators::min::Found{window.size(), x};
}

struct Side {
  using State = indicators::min::State;
  static double& extreme(State& s) { return s.min; }
  // Ties go to the new value.
  template <std::size_t K>
  static Mask<K> takes(const Lanes<K>& extreme, const Lanes<K>& x) {
    return x <= extreme;
  }

  // The rescan of one window (the period's values, the new one last): up to
  // period 14 by single values from the new value backward, from period 15
  // with find_min_simd over the older values.
  static indicators::min::Found rescan(std::span<const double> window) {
    const std::size_t b = window.size() - 1;
    if (b <= 13) return indicators::min::find_min_backward(window, window[b]);
    return find_min_simd(window.first(b), window[b]);
  }
};

template <std::size_t K>
using SimdState = extreme_simd::SimdState<Side, K>;

}  // namespace orvik::indicators::simd_indicators::min_simd
