#pragma once
// Relative strength index of one series under 2, 4, 8 or 16 periods, each
// period in its own lane with its own factor pair. Every set's output and
// state are bit for bit those of the one-series calculation under that period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::rsi {

// A set's period and its factor pair (e, a), which becomes its `multipliers`.
using Params = ema_simd::Params;

// Everything a lane needs comes with its Params.
struct RsiDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::rsi::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (for the longest period) is checked before any period;
// a period below 1 or NaN is then InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::rsi::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_RSI_BY_OPTIONS(N)                                                                             \
  extern template types::Result<indicator_types::BatchCalculation<indicators::rsi::IndicatorState>>       \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_RSI_BY_OPTIONS(2)
ORVIK_RSI_BY_OPTIONS(4)
ORVIK_RSI_BY_OPTIONS(8)
ORVIK_RSI_BY_OPTIONS(16)
#undef ORVIK_RSI_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::rsi
