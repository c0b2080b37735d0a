#pragma once
// Kaufman's adaptive moving average of one series under 2, 4, 8 or 16
// periods, each in its own lane. The series is checked for the longest period
// before any period is judged. The lanes carry the path in their own order
// (see by_asset/kama.hpp).
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::kama {

// One option set: its period and the multipliers (fast, slow).
using Params = kama_simd::Smoothing;

struct KamaDriver {
  bool ef_output;  // write the ratios

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::kama::State, K> states, road_train::LaneParams<Params, K> params) const;
};

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_options<2>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 2>&,
                          indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_options<4>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 4>&,
                          indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_options<8>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 8>&,
                          indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_options<16>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 16>&,
                          indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_option::kama
