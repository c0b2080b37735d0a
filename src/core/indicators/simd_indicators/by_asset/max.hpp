#pragma once
// Rolling maximum of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. On data without NaN every asset's outputs and
// state are those of the one-series calculation over that asset; with NaN
// the lane rescans may pick differently.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/max.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::max {

struct MaxDriver {
  rolling_extreme::Periods periods;  // (period, period - 1), shared by every lane

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::max::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// The assets' lengths are checked before the period: a period below 1 is
// InvalidOptions even for an empty asset.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::max::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_MAX_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::max::IndicatorState>>     \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&, \
                         indicator_types::OptionalOutputs);
ORVIK_MAX_BY_ASSETS(2)
ORVIK_MAX_BY_ASSETS(4)
ORVIK_MAX_BY_ASSETS(8)
ORVIK_MAX_BY_ASSETS(16)
#undef ORVIK_MAX_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::max
