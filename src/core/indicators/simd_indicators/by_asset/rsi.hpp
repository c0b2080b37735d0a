#pragma once
// Relative strength index of 2, 4, 8 or 16 assets under one period, the
// assets seeded together and advanced together in lanes. Every asset's output
// and state are bit for bit those of the one-series calculation over it.
#include <array>
#include <cstddef>
#include <span>

#include "indicator_types.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::rsi {

// One factor pair (e carries, a weights the new gain or loss) for every lane.
struct RsiDriver {
  indicators::rsi::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::rsi::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length (p + 1) is checked before the period: an empty asset
// with a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::rsi::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_RSI_BY_ASSETS(N)                                                                            \
  extern template types::Result<indicator_types::BatchCalculation<indicators::rsi::IndicatorState>>     \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&, \
                         indicator_types::OptionalOutputs);
ORVIK_RSI_BY_ASSETS(2)
ORVIK_RSI_BY_ASSETS(4)
ORVIK_RSI_BY_ASSETS(8)
ORVIK_RSI_BY_ASSETS(16)
#undef ORVIK_RSI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::rsi
