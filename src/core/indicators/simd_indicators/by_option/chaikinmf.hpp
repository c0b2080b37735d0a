#pragma once
// Chaikin money flow of one series set under 2, 4, 8 or 16 periods, each
// period in its own lane. Every set's outputs and state (its ring's slot
// order included) are bit for bit those of the one-series calculation under
// its period: a window whose volumes sum to 0 gives the same NaN or infinity.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::chaikinmf {

// One option set, precomputed once per call.
struct Params {
  std::uint64_t period;
};

// Everything a lane needs comes with its Params.
struct ChaikinMfDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::chaikinmf::IndicatorState, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series must be longer than the largest period, and of one length,
// before any period is judged; then the periods in the caller's order.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::chaikinmf::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<4>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_CHAIKINMF_BY_OPTIONS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::chaikinmf::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<4>&, const std::array<std::array<double, 1>, N>&,       \
                          indicator_types::OptionalOutputs);
ORVIK_CHAIKINMF_BY_OPTIONS(2)
ORVIK_CHAIKINMF_BY_OPTIONS(4)
ORVIK_CHAIKINMF_BY_OPTIONS(8)
ORVIK_CHAIKINMF_BY_OPTIONS(16)
#undef ORVIK_CHAIKINMF_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::chaikinmf
