#pragma once
// Variable index dynamic average of one series under 2, 4, 8 or 16 option
// sets, each in its own lane. The series is checked for the longest long
// period before any option is judged. Every set's outputs and state are bit
// for bit those of the one-series calculation under that set.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/vidya.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/vidya_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::vidya {

// One option set: multipliers, periods and alpha.
using Params = vidya_simd::Params;

struct VidyaDriver {
  bool want_optional;
  bool want_short_sma, want_long_sma, want_short_stddev, want_long_stddev;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::vidya::State, K> states, road_train::LaneParams<Params, K> params) const;
};

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::vidya::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 3>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::vidya::IndicatorState>>
indicator_by_options<2>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 3>, 2>&,
                          indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::vidya::IndicatorState>>
indicator_by_options<4>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 3>, 4>&,
                          indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::vidya::IndicatorState>>
indicator_by_options<8>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 3>, 8>&,
                          indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::vidya::IndicatorState>>
indicator_by_options<16>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 3>, 16>&,
                          indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_option::vidya
