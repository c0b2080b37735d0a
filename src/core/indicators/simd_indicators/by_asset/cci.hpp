#pragma once
// Commodity channel index of 2, 4, 8 or 16 assets under one option set: every
// asset's lengths, then the options, then the one-series calculation per
// asset in the caller's order.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/cci.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cci {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::cci::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::cci::kInputs>, N>& inputs,
    const std::array<double, indicators::cci::kOptions>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_CCI_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::cci::IndicatorState>>     \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<indicators::cci::kInputs>, N>&,       \
                         const std::array<double, indicators::cci::kOptions>&,                          \
                         indicator_types::OptionalOutputs);
ORVIK_CCI_BY_ASSETS(2)
ORVIK_CCI_BY_ASSETS(4)
ORVIK_CCI_BY_ASSETS(8)
ORVIK_CCI_BY_ASSETS(16)
#undef ORVIK_CCI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::cci
