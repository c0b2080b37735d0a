#pragma once
// Wilder's smoothing of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's output and state are bit for bit
// those of the one-series calculation over that asset, but for the seed of
// an asset whose first p values are all −0.0: summed from +0.0 here, it is
// +0.0 where the one-series seed is −0.0.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/wilders.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wilders {

// One factor pair (m0 carries, m1 weights the new value) for every lane.
struct WildersDriver {
  indicators::wilders::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Lengths are checked before the period, asset by asset: an empty asset with
// a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::wilders::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_WILDERS_BY_ASSETS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::wilders::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,  \
                         indicator_types::OptionalOutputs);
ORVIK_WILDERS_BY_ASSETS(2)
ORVIK_WILDERS_BY_ASSETS(4)
ORVIK_WILDERS_BY_ASSETS(8)
ORVIK_WILDERS_BY_ASSETS(16)
#undef ORVIK_WILDERS_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::wilders
