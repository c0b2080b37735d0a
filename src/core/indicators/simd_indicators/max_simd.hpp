#pragma once
// The rolling maximum in lanes: the lane state of K max trackers and the
// lane kernels' rescan.
#include <cstddef>
#include <span>

#include "indicators/max_state.hpp"
#include "indicators/simd_indicators/extreme_simd.hpp"

namespace orvik::indicators::simd_indicators::max_simd {

struct Side {
  using State = indicators::max::State;
  static double& extreme(State& s) { return s.max; }
  // Ties go to the new value.
  template <std::size_t K>
  static Mask<K> takes(const Lanes<K>& extreme, const Lanes<K>& x) {
    return extreme <= x;
  }

  // The rescan of one window (the period's values, the new one last), giving
  // the position of the newest occurrence of its maximum. Up to period 14 by
  // single values from the new value backward (a NaN in the older values is
  // passed over); from period 15 by blocks of 8 over the older values, then
  // against the new value, which wins a tie (a NaN oldest value makes the new
  // value win).
  static indicators::max::Found rescan(std::span<const double> window) {
    const std::size_t b = window.size() - 1;
    const double x = window[b];
    if (b <= 13) return indicators::max::find_max_backward(window, x);
    const auto [q, e] = indicators::max::find_max_simd<8>(window.first(b));
    return e > x ? indicators::max::Found{q, e} : indicators::max::Found{b, x};
  }
};

template <std::size_t K>
using SimdState = extreme_simd::SimdState<Side, K>;

}  // namespace orvik::indicators::simd_indicators::max_simd
