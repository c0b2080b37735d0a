#pragma once
// MACD of 2, 4, 8 or 16 assets under one option set, the assets advanced
// together in lanes. Every asset's lines and state are bit for bit those of
// the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/macd.hpp"
#include "indicators/simd_indicators/macd_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::macd {

// One set of factors for every lane.
using MacdDriver = macd_simd::AssetsDriver;

// Lines [macd_line, signal_line, histogram, short_ema, long_ema]; flag 0
// selects short_ema, flag 1 long_ema. Every asset's length is checked
// before the options, except that a NaN period is InvalidOptions first (the
// length rule would wrap it into the largest count).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::macd::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 3>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_MACD_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::macd::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 3>&,  \
                         indicator_types::OptionalOutputs);
ORVIK_MACD_BY_ASSETS(2)
ORVIK_MACD_BY_ASSETS(4)
ORVIK_MACD_BY_ASSETS(8)
ORVIK_MACD_BY_ASSETS(16)
#undef ORVIK_MACD_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::macd
