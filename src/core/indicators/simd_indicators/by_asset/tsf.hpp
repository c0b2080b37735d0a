#pragma once
// Time series forecast of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Each asset's values are those of the one-series
// calculation within the lanes' rounding (linreg_simd.hpp), and do not depend
// on the other assets.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/tsf.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tsf {

using TsfDriver = linreg_simd::Driver<indicators::tsf::TsfLines, linreg_simd::SimdState, road_train::NoParams>;

// Lines [tsf, linreg, linregslope, linregintercept]; flags 0 to 2 select the optional lines.
// Every asset's length is tested before the period: an empty asset with a
// period below 1 is NotEnoughData; a NaN period is InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::tsf::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

ORVIK_REGRESSION_BY_ASSETS(extern, tsf)

}  // namespace orvik::indicators::simd_indicators::by_asset::tsf
