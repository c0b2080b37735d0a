#pragma once
// Weighted moving average (and on request the simple mean beside it) of one
// series under 2, 4, 8 or 16 periods, each period in its own lane. Every
// set's outputs and state are bit for bit those of the one-series
// calculation under that period.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/wma.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::wma {

// One option set, precomputed once per call with the one-series operations.
struct Params {
  indicators::wma::Multipliers multipliers;
  std::uint64_t period;  // offset of the newest value in the lane's input window
};

struct WmaDriver {
  bool with_sma;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::wma::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (for the longest period) is checked before any period.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::wma::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_WMA_BY_OPTIONS(N)                                                                                \
  extern template types::Result<indicator_types::BatchCalculation<indicators::wma::IndicatorState>>          \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,    \
                          indicator_types::OptionalOutputs);
ORVIK_WMA_BY_OPTIONS(2)
ORVIK_WMA_BY_OPTIONS(4)
ORVIK_WMA_BY_OPTIONS(8)
ORVIK_WMA_BY_OPTIONS(16)
#undef ORVIK_WMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::wma
