#pragma once
// Stochastic RSI of one series under 2, 4, 8 or 16 periods: each option set
// seeded on the one-series path, then advanced in its own lane with its own
// window and factors. Without NaN in the RSI windows every set's outputs and
// state are bit for bit those of the one-series calculation under its period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/stochrsi.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::stochrsi {

// A set's period and its RSI factor pair, which become its state's `period`
// and `multipliers`.
using Params = ema_simd::Params;

// Everything a lane needs comes with its Params.
struct StochrsiDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stochrsi::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (2p + 1 for the longest period) is checked before any
// period; a period below 1 or NaN is then InvalidOptions. Flag 0 selects the
// `rsi` line of every set.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::stochrsi::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_STOCHRSI_BY_OPTIONS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::stochrsi::IndicatorState>>  \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_STOCHRSI_BY_OPTIONS(2)
ORVIK_STOCHRSI_BY_OPTIONS(4)
ORVIK_STOCHRSI_BY_OPTIONS(8)
ORVIK_STOCHRSI_BY_OPTIONS(16)
#undef ORVIK_STOCHRSI_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::stochrsi
