#pragma once
// Weighted moving average (and on request the simple mean beside it) of 2, 4,
// 8 or 16 assets under one period, the assets advanced together in lanes.
// Every asset's outputs and state are bit for bit those of the one-series
// calculation over that asset.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/wma.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wma {

// Shared by every lane.
struct WmaDriver {
  indicators::wma::Multipliers multipliers;
  std::uint64_t period;  // offset of the newest value in a lane's input window
  bool with_sma;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::wma::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// The lengths are checked before the period, unlike the one-series call: an
// empty asset with a period below 1 is NotEnoughData.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::wma::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_WMA_BY_ASSETS(N)                                                                                 \
  extern template types::Result<indicator_types::BatchCalculation<indicators::wma::IndicatorState>>          \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,     \
                         indicator_types::OptionalOutputs);
ORVIK_WMA_BY_ASSETS(2)
ORVIK_WMA_BY_ASSETS(4)
ORVIK_WMA_BY_ASSETS(8)
ORVIK_WMA_BY_ASSETS(16)
#undef ORVIK_WMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::wma
