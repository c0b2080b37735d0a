#pragma once
// Aroon oscillator of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes, each lane seeded on its first period bars. On
// data without NaN every asset's lines and state are those of the one-series
// calculation over that asset, bit for bit.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::aroonosc {

using AroonoscDriver = aroon_simd::AssetsDriver<indicators::aroonosc::OscLines>;

// Every asset's lengths (in the caller's order) before the period: a period
// below 1 or NaN is InvalidOptions only when every asset holds p + 1 bars.
// Flag 0 selects aroon_down, flag 1 aroon_up, for every asset.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::aroonosc::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_AROONOSC_BY_ASSETS(N)                                                                      \
  extern template types::Result<indicator_types::BatchCalculation<indicators::aroonosc::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 1>&, \
      indicator_types::OptionalOutputs);
ORVIK_AROONOSC_BY_ASSETS(2)
ORVIK_AROONOSC_BY_ASSETS(4)
ORVIK_AROONOSC_BY_ASSETS(8)
ORVIK_AROONOSC_BY_ASSETS(16)
#undef ORVIK_AROONOSC_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::aroonosc
