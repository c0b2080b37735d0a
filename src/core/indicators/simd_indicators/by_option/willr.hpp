#pragma once
// Williams %R of one series set under 2, 4, 8 or 16 periods, each period in
// its own lane. On finite data every set's outputs and state are those of
// the one-series calculation under that period, bit for bit, but for
// windows whose every low lies eps or more above every high (willr_simd.hpp).
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/willr.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::willr {

// Only the optional lines to write: each lane brings its period as its parameter.
struct WillrDriver {
  bool has_optional = false;
  bool has_min = false;
  bool has_max = false;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::willr::State, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const;
};

// The series length (for the longest period) is checked before any period.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::willr::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_WILLR_BY_OPTIONS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::willr::IndicatorState>>    \
  indicator_by_options<N>(const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_WILLR_BY_OPTIONS(2)
ORVIK_WILLR_BY_OPTIONS(4)
ORVIK_WILLR_BY_OPTIONS(8)
ORVIK_WILLR_BY_OPTIONS(16)
#undef ORVIK_WILLR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::willr
