#pragma once
// Elder-ray of one series set under 2, 4, 8 or 16 periods, each period in its
// own lane with its own factor pair. Every set's lines and state are bit for
// bit those of the one-series calculation under that period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::elderray {

using Params = ema_simd::Params;

// Everything a lane needs comes with its Params.
struct ElderRayDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<Params, K> params) const;
};

// The series [high, low, close] against the longest set's p + 1, then their
// lengths; only then a period below 1 or NaN is InvalidOptions. Lines
// [bull, bear, ema].
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::elderray::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ELDERRAY_BY_OPTIONS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::elderray::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&,    \
                          indicator_types::OptionalOutputs);
ORVIK_ELDERRAY_BY_OPTIONS(2)
ORVIK_ELDERRAY_BY_OPTIONS(4)
ORVIK_ELDERRAY_BY_OPTIONS(8)
ORVIK_ELDERRAY_BY_OPTIONS(16)
#undef ORVIK_ELDERRAY_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::elderray
