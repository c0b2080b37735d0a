#pragma once
// Rolling standard deviation (and on request the window mean) of one series
// under 2, 4, 8 or 16 periods, each period in its own lane. Seeded and
// stepped as the one-series calculation, so every set's outputs and state are
// bit for bit those of that calculation under its period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/stddev.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::stddev {

using Params = stddev_simd::Window;

struct StddevDriver {
  bool with_sma;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stddev::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (for the longest period) is checked before any period.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::stddev::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_STDDEV_BY_OPTIONS(N)                                                                             \
  extern template types::Result<indicator_types::BatchCalculation<indicators::stddev::IndicatorState>>        \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,    \
                          indicator_types::OptionalOutputs);
ORVIK_STDDEV_BY_OPTIONS(2)
ORVIK_STDDEV_BY_OPTIONS(4)
ORVIK_STDDEV_BY_OPTIONS(8)
ORVIK_STDDEV_BY_OPTIONS(16)
#undef ORVIK_STDDEV_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::stddev
