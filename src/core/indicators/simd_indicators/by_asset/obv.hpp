#pragma once
// On-balance volume of 2, 4, 8 or 16 assets, advanced together in
// lanes. Every asset's outputs and state are bit for bit those of the
// one-series calculation over that asset, whatever lane it runs in.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/obv.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::obv {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::obv::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 0>& options = {},
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_OBV_BY_ASSETS(N)                                                                           \
  extern template types::Result<indicator_types::BatchCalculation<indicators::obv::IndicatorState>>      \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 0>&, \
                         indicator_types::OptionalOutputs);
ORVIK_OBV_BY_ASSETS(2)
ORVIK_OBV_BY_ASSETS(4)
ORVIK_OBV_BY_ASSETS(8)
ORVIK_OBV_BY_ASSETS(16)
#undef ORVIK_OBV_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::obv
