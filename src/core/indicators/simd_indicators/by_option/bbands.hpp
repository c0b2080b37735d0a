#pragma once
// Bollinger Bands of one series under 2, 4, 8 or 16 option pairs, each pair
// in its own lane. The seeds fuse each square into the sum, where the
// one-series calculation rounds it first: the middle band is bit for bit
// that calculation's, the outer bands and the saved sum of squares can
// differ from it in the last bits.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/bbands_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::bbands {

using Params = bbands_simd::Params;

struct BbandsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stddev::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (for the longest period) is checked before any option.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::bbands::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_BBANDS_BY_OPTIONS(N)                                                                             \
  extern template types::Result<indicator_types::BatchCalculation<indicators::bbands::IndicatorState>>        \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 2>, N>&,    \
                          indicator_types::OptionalOutputs);
ORVIK_BBANDS_BY_OPTIONS(2)
ORVIK_BBANDS_BY_OPTIONS(4)
ORVIK_BBANDS_BY_OPTIONS(8)
ORVIK_BBANDS_BY_OPTIONS(16)
#undef ORVIK_BBANDS_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::bbands
