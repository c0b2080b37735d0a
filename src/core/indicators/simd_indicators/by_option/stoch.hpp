#pragma once
// Stochastic oscillator of one asset under 2, 4, 8 or 16 option sets, the
// sets advanced together in lanes, each with its own periods. On data
// without NaN every set's outputs and state are those of the one-series
// calculation under that set, bit for bit.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/stoch.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::stoch {

// One lane's periods: k_period (its window and lookback) and the
// multipliers, plus k_slow and d_period for its warm-up.
using StochLaneParams = indicators::stoch::Periods;

// Every lane reads its own StochLaneParams; the driver carries nothing.
struct StochDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stoch::State, K> states,
                road_train::LaneParams<StochLaneParams, K> params) const;
};

// The series against the largest minimum of all sets first, then every
// set's periods in order (below 1 or NaN: InvalidOptions).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::stoch::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 3>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_STOCH_BY_OPTIONS(N)                                                                       \
  extern template types::Result<indicator_types::BatchCalculation<indicators::stoch::IndicatorState>>   \
  indicator_by_options<N>(const indicator_types::Inputs<3>&, const std::array<std::array<double, 3>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_STOCH_BY_OPTIONS(2)
ORVIK_STOCH_BY_OPTIONS(4)
ORVIK_STOCH_BY_OPTIONS(8)
ORVIK_STOCH_BY_OPTIONS(16)
#undef ORVIK_STOCH_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::stoch
