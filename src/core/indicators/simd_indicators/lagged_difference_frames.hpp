#pragma once
// Frame descriptions (see frames.hpp) of roc and rocr over assets and over
// option sets. A lane needs no seed: its first window opens at bar 0, its
// first cell is bar `period`, and its final state is the last `period`
// values of its series, copied after the drive.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/lagged_difference.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lagged_difference_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"

namespace orvik::indicators::simd_indicators::lagged_difference_frames {

template <class Rule>
struct Lane {
  static constexpr std::size_t inputs = 1, options = 1, outputs = Rule::outputs;
  using LaneState = lagged_difference_simd::Lane<double>;  // carries nothing
  using IndicatorState = lagged_difference::IndicatorState<Rule>;

  static frames::Layout<outputs> layout(std::uint64_t period, std::size_t length,
                                        indicator_types::OptionalOutputs flags) {
    frames::Layout<outputs> l{.warm_up = period, .lookback = period, .lengths = {}};
    for (std::size_t k = 0; k < outputs; ++k)
      l.lengths[k] = (k == 0 || indicator_types::selected(flags, k - 1)) ? length - period : 0;
    return l;
  }

  static LaneState seed(std::uint64_t, const indicator_types::Inputs<1>&, const frames::Lines<outputs>&) { return {}; }

  static IndicatorState state(std::uint64_t period, const indicator_types::Inputs<1>& in, LaneState&&) {
    return IndicatorState::make(in[0], period);
  }
};

// Both forms: over assets the lengths before the period, over option sets
// in the standard order; a lane's parameter is its period count.
template <class Rule>
struct Frame : Lane<Rule> {
  using Settings = std::uint64_t;
  using Params = std::uint64_t;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    return period_checks::assets_then_period(assets, options[0], Rule::extra);
  }
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return period_checks::min_length(set[0], Rule::extra);
  }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<typename Lane<Rule>::LaneState, K> states, Period&& period) {
    lagged_difference_simd::run<Rule, K>(in, out, states, period);
  }
  static frames::PeriodDriver<Frame> driver(Settings period, indicator_types::OptionalOutputs) { return {period}; }
  static frames::PeriodDriver<Frame> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::lagged_difference_frames
