#pragma once
// Absolute price oscillator of 2, 4, 8 or 16 assets under one option set, the assets advanced
// together in lanes. Every asset's lines and state are bit for bit those of
// the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/apo.hpp"
#include "indicators/simd_indicators/apo_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::apo {

// One set of factors for every lane.
using ApoDriver = apo_simd::AssetsDriver<indicators::apo::Absolute>;

// Lines [apo, short_ema, long_ema]; flag 0 selects short_ema, flag 1
// long_ema. Every asset's length is checked before the options; a NaN
// period, whose count 0 passes any length, is InvalidOptions there.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::apo::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_APO_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::apo::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 2>&,  \
                         indicator_types::OptionalOutputs);
ORVIK_APO_BY_ASSETS(2)
ORVIK_APO_BY_ASSETS(4)
ORVIK_APO_BY_ASSETS(8)
ORVIK_APO_BY_ASSETS(16)
#undef ORVIK_APO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::apo
