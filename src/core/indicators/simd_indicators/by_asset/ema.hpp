#pragma once
// Exponential moving average of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's output and state are bit
// for bit those of the one-series calculation over that asset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ema {

// One factor pair for every lane.
struct EmaDriver {
  indicators::ema::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K> params) const;
};

// The EMA warm-up of N series at once (Elder-ray seeds its 16 lanes with it):
// lane l starts from series l's x[0] and smooths in x[1] .. x[p − 1]. Returns
// the N averages in lane order and the pair (α, 1 − α). Reads max(p, 1)
// values of every series and checks no length.
template <std::size_t N>
std::pair<std::array<double, N>, indicators::ema::Multipliers> init_state(
    const std::array<std::span<const double>, N>& series, std::uint64_t period);

// Lengths are checked before the period, asset by asset: an empty asset with
// a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ema::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_EMA_BY_ASSETS(N)                                                                                   \
  extern template std::pair<std::array<double, N>, indicators::ema::Multipliers> init_state<N>(                 \
      const std::array<std::span<const double>, N>&, std::uint64_t);                                             \
  extern template types::Result<indicator_types::BatchCalculation<indicators::ema::IndicatorState>>            \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,         \
                         indicator_types::OptionalOutputs);
ORVIK_EMA_BY_ASSETS(2)
ORVIK_EMA_BY_ASSETS(4)
ORVIK_EMA_BY_ASSETS(8)
ORVIK_EMA_BY_ASSETS(16)
#undef ORVIK_EMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ema
