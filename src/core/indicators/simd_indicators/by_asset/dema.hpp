#pragma once
// Double exponential moving average of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's lines and state are bit
// for bit those of the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/dema.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dema {

// One factor pair for every lane.
struct DemaDriver {
  indicators::ema::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::dema::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Lines [dema, ema]; flag 0 selects `ema`. A period below 1 is NotEnoughData
// (its count of 0 fails the length rule 2p − 1), a NaN period InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::dema::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_DEMA_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::dema::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,  \
                         indicator_types::OptionalOutputs);
ORVIK_DEMA_BY_ASSETS(2)
ORVIK_DEMA_BY_ASSETS(4)
ORVIK_DEMA_BY_ASSETS(8)
ORVIK_DEMA_BY_ASSETS(16)
#undef ORVIK_DEMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::dema
