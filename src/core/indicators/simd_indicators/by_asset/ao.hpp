#pragma once
// Awesome oscillator of 2, 4, 8 or 16 assets: every
// asset's lengths, then the one-series calculation per
// asset in the caller's order.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/ao.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ao::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::ao::kInputs>, N>& inputs,
    const std::array<double, indicators::ao::kOptions>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_AO_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::ao::IndicatorState>>     \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<indicators::ao::kInputs>, N>&,       \
                         const std::array<double, indicators::ao::kOptions>&,                          \
                         indicator_types::OptionalOutputs);
ORVIK_AO_BY_ASSETS(2)
ORVIK_AO_BY_ASSETS(4)
ORVIK_AO_BY_ASSETS(8)
ORVIK_AO_BY_ASSETS(16)
#undef ORVIK_AO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
