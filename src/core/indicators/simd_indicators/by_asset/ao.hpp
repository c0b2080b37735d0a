#pragma once
// Awesome oscillator of 2, 4, 8 or 16 assets: every asset's lengths checked
// in the caller's order, each asset seeded on the one-series path, then all
// advanced together in lanes by the batch engine.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/ao.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

struct AoDriver {
  double short_multiplier;
  double long_multiplier;
  bool short_sma, long_sma, medprice;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::ao::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ao::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::ao::kInputs>, N>& inputs,
    const std::array<double, indicators::ao::kOptions>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_AO_BY_ASSETS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::ao::IndicatorState>>    \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<indicators::ao::kInputs>, N>&,      \
                         const std::array<double, indicators::ao::kOptions>&, indicator_types::OptionalOutputs);
ORVIK_AO_BY_ASSETS(2)
ORVIK_AO_BY_ASSETS(4)
ORVIK_AO_BY_ASSETS(8)
ORVIK_AO_BY_ASSETS(16)
#undef ORVIK_AO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
