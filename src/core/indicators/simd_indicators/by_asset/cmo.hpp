#pragma once
// Chande momentum oscillator of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's outputs and state are bit
// for bit those of the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/cmo.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cmo {

// Every asset's length is checked before the period, unlike the one-series
// call: an asset too short is NotEnoughData even under a period below 1.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::cmo::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::cmo::kInputs>, N>& inputs,
    const std::array<double, 1>& options, indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_CMO_BY_ASSETS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::cmo::IndicatorState>>   \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<indicators::cmo::kInputs>, N>&,    \
                         const std::array<double, 1>&, indicator_types::OptionalOutputs);
ORVIK_CMO_BY_ASSETS(2)
ORVIK_CMO_BY_ASSETS(4)
ORVIK_CMO_BY_ASSETS(8)
ORVIK_CMO_BY_ASSETS(16)
#undef ORVIK_CMO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::cmo
