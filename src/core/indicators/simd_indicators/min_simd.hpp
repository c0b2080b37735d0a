#pragma once
// The rolling minimum's trackers in lanes (extreme_states.hpp, minimum side),
// its window scan with the new value last, for kernels that keep the values
// before the newest bar apart from the newest one, and its multi-asset and
// multi-option drivers.
#include <cstddef>
#include <span>

#include "indicators/min_state.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_asset_kernel.hpp"
#include "indicators/simd_indicators/extreme_option_kernel.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"

namespace orvik::indicators::simd_indicators::min_simd {

// The minimum of `window` (the values before the newest bar, oldest first,
// at least one) and the newest value x, counted at position window.size():
// the window by blocks of 8, then x, which wins a tie. The position is that
// of the newest occurrence on data without NaN. A NaN x, or a NaN oldest
// window value, makes x the result.
inline indicators::min::Found find_min_simd(std::span<const double> window, double x) {
  return rolling_extreme::find_with_newest<rolling_extreme::Lowest>(window, x);
}

template <std::size_t K>
using SimdState = extreme_states::SimdState<min::Policy, K>;

}  // namespace orvik::indicators::simd_indicators::min_simd

// The multi-asset driver: every asset under one period, the kernel of
// extreme_asset_kernel.hpp on the minimum side.
namespace orvik::indicators::simd_indicators::by_asset::min {
using MinDriver = extreme_asset_kernel::Driver<indicators::min::Policy>;
}  // namespace orvik::indicators::simd_indicators::by_asset::min

// The multi-option driver: one series under a period per lane, the kernel of
// extreme_option_kernel.hpp on the minimum side.
namespace orvik::indicators::simd_indicators::by_option::min {
using MinDriver = extreme_option_kernel::Driver<indicators::min::Policy>;
}  // namespace orvik::indicators::simd_indicators::by_option::min
