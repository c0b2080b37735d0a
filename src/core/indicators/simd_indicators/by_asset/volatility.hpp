#pragma once
// Annualised volatility of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Seeded and stepped as the one-series
// calculation, so every asset's outputs and state are bit for bit that
// calculation's; a state whose asset ran in several runs may keep its ring in
// another rotation, which continues identically.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/volatility.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::volatility {

struct VolatilityDriver {
  double multiplier;  // 1.0 / period, shared by every lane

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::volatility::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length is checked before the period: an asset of fewer than
// period + 2 values is NotEnoughData even under a period below 1.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::volatility::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_VOLATILITY_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::volatility::IndicatorState>>     \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,      \
                         indicator_types::OptionalOutputs);
ORVIK_VOLATILITY_BY_ASSETS(2)
ORVIK_VOLATILITY_BY_ASSETS(4)
ORVIK_VOLATILITY_BY_ASSETS(8)
ORVIK_VOLATILITY_BY_ASSETS(16)
#undef ORVIK_VOLATILITY_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::volatility
