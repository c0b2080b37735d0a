#pragma once
// ADXR of 2, 4, 8 or 16 assets under one period, the assets advanced together
// in lanes. Every asset's outputs and state are bit for bit those of the
// one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/adxr.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adxr {

// Asset by asset in the caller's order, too few highs (NotEnoughData), then
// unequal series (InvalidInputs); only then a period below 1 or NaN is
// InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::adxr::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ADXR_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::adxr::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&, \
                         indicator_types::OptionalOutputs);
ORVIK_ADXR_BY_ASSETS(2)
ORVIK_ADXR_BY_ASSETS(4)
ORVIK_ADXR_BY_ASSETS(8)
ORVIK_ADXR_BY_ASSETS(16)
#undef ORVIK_ADXR_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::adxr
