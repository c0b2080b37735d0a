#pragma once
// Super smoother of one series under 2, 4, 8 or 16 option sets, each set in its
// own lane. Every set's outputs and state are bit for bit those of the one-
// series calculation under that set.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/supersmoother.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::supersmoother {

// One option set, precomputed once per call.
struct Params {
  std::uint64_t period;
  indicators::supersmoother::Multipliers multipliers;
};

// Everything a lane needs comes with its Params.
struct SuperSmootherDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::supersmoother::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length, for the set with the longest warm-up, is checked before
// any option.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::supersmoother::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::supersmoother::IndicatorState>>
indicator_by_options<2>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 2>&,
                        indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::supersmoother::IndicatorState>>
indicator_by_options<4>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 4>&,
                        indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::supersmoother::IndicatorState>>
indicator_by_options<8>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 8>&,
                        indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::supersmoother::IndicatorState>>
indicator_by_options<16>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, 16>&,
                        indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_option::supersmoother
