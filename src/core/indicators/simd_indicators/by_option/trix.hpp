#pragma once
// TRIX of one series under 2, 4, 8 or 16 periods, each period in its own
// lane with its own factor pair. Every set's lines and
// state are bit for bit those of the one-series calculation under that period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/trix.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::trix {

using Params = ema_simd::Params;

// Everything a lane needs comes with its Params.
struct TrixDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::tema::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// Lines [trix, tema, dema, ema], flag k selecting optional line k. A NaN
// period is InvalidOptions; a period below 1 is NotEnoughData, its count of
// 0 failing the length rule 3p − 1.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::trix::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_TRIX_BY_OPTIONS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::trix::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_TRIX_BY_OPTIONS(2)
ORVIK_TRIX_BY_OPTIONS(4)
ORVIK_TRIX_BY_OPTIONS(8)
ORVIK_TRIX_BY_OPTIONS(16)
#undef ORVIK_TRIX_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::trix
