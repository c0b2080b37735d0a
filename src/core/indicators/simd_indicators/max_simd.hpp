#pragma once
// The rolling maximum's trackers in lanes (extreme_states.hpp, maximum side),
// and its multi-asset and multi-option drivers.
#include <cstddef>

#include "indicators/max_state.hpp"
#include "indicators/simd_indicators/extreme_asset_kernel.hpp"
#include "indicators/simd_indicators/extreme_option_kernel.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"

namespace orvik::indicators::simd_indicators::max_simd {

template <std::size_t K>
using SimdState = extreme_states::SimdState<max::Policy, K>;

}  // namespace orvik::indicators::simd_indicators::max_simd

// The multi-asset driver: every asset under one period, the kernel of
// extreme_asset_kernel.hpp on the maximum side.
namespace orvik::indicators::simd_indicators::by_asset::max {
using MaxDriver = extreme_asset_kernel::Driver<indicators::max::Policy>;
}  // namespace orvik::indicators::simd_indicators::by_asset::max

// The multi-option driver: one series under a period per lane, the kernel of
// extreme_option_kernel.hpp on the maximum side.
namespace orvik::indicators::simd_indicators::by_option::max {
using MaxDriver = extreme_option_kernel::Driver<indicators::max::Policy>;
}  // namespace orvik::indicators::simd_indicators::by_option::max
