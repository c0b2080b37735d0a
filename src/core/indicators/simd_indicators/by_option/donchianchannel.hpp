#pragma once
// Donchian channel of one series set under 2, 4, 8 or 16 periods, each period
// in its own lane. On data without NaN every set's outputs and state are
// those of the one-series calculation under that period.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::donchianchannel {

// Everything a lane needs comes with its parameter, its window span, period - 1.
struct DonchianChannelDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::donchianchannel::State, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const;
};

// The series (for the longest period) is checked before any period; a
// period below 1 (NaN included) is InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::donchianchannel::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<2>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_BY_OPTIONS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::donchianchannel::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<2>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_BY_OPTIONS(2)
ORVIK_BY_OPTIONS(4)
ORVIK_BY_OPTIONS(8)
ORVIK_BY_OPTIONS(16)
#undef ORVIK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::donchianchannel
