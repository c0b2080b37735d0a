#pragma once
// The rolling maximum in lanes: the lane side and lane state of K max
// trackers (extreme_simd.hpp on the Highest side).
#include <cstddef>

#include "indicators/max_state.hpp"
#include "indicators/simd_indicators/extreme_simd.hpp"

namespace orvik::indicators::simd_indicators::max_simd {

using Side = extreme_simd::LaneSide<rolling_extreme::Highest>;

template <std::size_t K>
using SimdState = extreme_simd::SimdState<Side, K>;

}  // namespace orvik::indicators::simd_indicators::max_simd
