#pragma once
// Aroon of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes, each lane starting from the expired seed. On data
// without NaN every asset's outputs and state are those of the one-series
// calculation over that asset, bit for bit.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::aroon {

using AroonDriver = aroon_simd::AssetsDriver<indicators::aroon::AroonLines>;

// Every asset's lengths (in the caller's order) before the period: a period
// below 1 or NaN is InvalidOptions only when every asset holds p + 1 bars.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::aroon::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_AROON_BY_ASSETS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::aroon::IndicatorState>>    \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 1>&, \
      indicator_types::OptionalOutputs);
ORVIK_AROON_BY_ASSETS(2)
ORVIK_AROON_BY_ASSETS(4)
ORVIK_AROON_BY_ASSETS(8)
ORVIK_AROON_BY_ASSETS(16)
#undef ORVIK_AROON_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::aroon
