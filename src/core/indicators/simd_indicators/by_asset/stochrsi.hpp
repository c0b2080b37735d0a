#pragma once
// Stochastic RSI of 2, 4, 8 or 16 assets under one period: each asset seeded
// on the one-series path, then advanced together in lanes. Without NaN in
// the RSI windows every asset's outputs and state are bit for bit those of
// the one-series calculation over it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/stochrsi.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stochrsi {

// The one period and its RSI factors, shared by every lane.
struct StochrsiDriver {
  std::uint64_t period;
  indicators::stochrsi::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stochrsi::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length (2p + 1) is checked before the period: an empty asset
// with a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions. Flag 0 selects the `rsi` line of every asset.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::stochrsi::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_STOCHRSI_BY_ASSETS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::stochrsi::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,  \
                         indicator_types::OptionalOutputs);
ORVIK_STOCHRSI_BY_ASSETS(2)
ORVIK_STOCHRSI_BY_ASSETS(4)
ORVIK_STOCHRSI_BY_ASSETS(8)
ORVIK_STOCHRSI_BY_ASSETS(16)
#undef ORVIK_STOCHRSI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::stochrsi
