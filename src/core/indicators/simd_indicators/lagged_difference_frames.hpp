#pragma once
// The batch forms of momentum, rate of change and its ratio, in two kinds.
//
// Each lane's one-series calculation (lagged_difference::each_lane, whose
// fill says which lanes take turns and which fill one after the other):
// outputs and saved states are the one-series call's bit for bit. mom's
// forms are these alone; roc and rocr name them `..._one_series` beside
// their engine frames.
//
// The engine frames of roc and rocr (`Frame`): the lane engine walks the
// lanes a pair at a time with the Rule's step (lagged_difference_simd). A
// lane needs no seed: its first window opens at bar 0, its first cell is bar
// `period`, and its final state is the last `period` values of its series,
// copied after the drive.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/lagged_difference_impl.hpp"
#include "indicators/simd_indicators/each_lane.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lagged_difference_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::lagged_difference_frames {

// The order of the checks. `lengths_first` (roc, rocr): every length first,
// over assets each asset in the caller's order, over option sets the series
// against the longest minimum, then the periods, so a short series is
// reported before a bad period. `each_lane` (mom): each lane's one-series
// checks in turn, its period and then its length, the first failing lane
// deciding.
enum class Checks { lengths_first, each_lane };

template <class Rule>
using Result = types::Result<indicator_types::BatchCalculation<lagged_difference::IndicatorState<Rule>>>;

template <class Rule, Checks Order, std::size_t N>
Result<Rule> by_assets(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                       indicator_types::OptionalOutputs flags) {
  const bool valid = lagged_difference::valid_options(options);
  if (Order == Checks::each_lane && !valid) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t need = lagged_difference::min_length<Rule>(options);
  for (const indicator_types::Inputs<1>& a : assets)
    if (a[0].size() < need) return types::fail(types::IndicatorError::NotEnoughData);
  if (!valid) return types::fail(types::IndicatorError::InvalidOptions);
  std::array<std::span<const double>, N> series;
  std::array<std::uint64_t, N> periods;
  for (std::size_t i = 0; i < N; ++i) {
    series[i] = assets[i][0];
    periods[i] = common::to_count(options[0]);
  }
  return lagged_difference::each_lane<Rule, N>(series, periods, flags);
}

template <class Rule, Checks Order, std::size_t N>
Result<Rule> by_options(const indicator_types::Inputs<1>& inputs, const frames::OptionSets<1, N>& sets,
                        indicator_types::OptionalOutputs flags) {
  const std::size_t length = inputs[0].size();
  if (Order == Checks::each_lane) {
    for (const auto& set : sets) {
      if (!lagged_difference::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
      if (length < lagged_difference::min_length<Rule>(set)) return types::fail(types::IndicatorError::NotEnoughData);
    }
  } else {
    std::uint64_t need = 0;
    for (const auto& set : sets) need = std::max(need, lagged_difference::min_length<Rule>(set));
    if (length < need) return types::fail(types::IndicatorError::NotEnoughData);
    for (const auto& set : sets)
      if (!lagged_difference::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
  }
  std::array<std::span<const double>, N> series;
  std::array<std::uint64_t, N> periods;
  for (std::size_t i = 0; i < N; ++i) {
    series[i] = inputs[0];
    periods[i] = common::to_count(sets[i][0]);
  }
  return lagged_difference::each_lane<Rule, N>(series, periods, flags);
}

// ---- the engine frames (roc, rocr) ---------------------------------------

// Both forms check lengths before periods: over assets every asset's length
// in the caller's order, over option sets the series against the longest
// minimum; a lane's parameter is its period count.
template <class Rule>
struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = Rule::outputs;
  using LaneState = lagged_difference_simd::Lane<double>;  // carries nothing
  using IndicatorState = lagged_difference::IndicatorState<Rule>;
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

  // Every line at `length − period` cells; an optional one only when selected.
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

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    lagged_difference_simd::run<Rule, K>(in, out, states, period);
  }

  // The driver of both forms: the period travels in the driver over assets
  // and in each lane's parameter over option sets; an unselected line (roc's
  // mom) is an empty window, which the walk leaves unwritten.
  using Driver = frames::PeriodDriver<Frame>;
  static Driver driver(Settings period, indicator_types::OptionalOutputs) { return {period}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::lagged_difference_frames

// Definitions of the declared forms of CORE (its Rule), checked in ORDER,
// under the name FUNCTION (indicator_by_assets / indicator_by_options where
// these are the indicator's only batch forms).
#define ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_ASSETS_AS(CORE, ORDER, FUNCTION)                              \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return lagged_difference_frames::by_assets<CORE::Rule, lagged_difference_frames::Checks::ORDER, N>( \
        inputs, options, flags);                                                                     \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS_AS(CORE, FUNCTION)

#define ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS_AS(CORE, ORDER, FUNCTION)                             \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return lagged_difference_frames::by_options<CORE::Rule, lagged_difference_frames::Checks::ORDER, N>( \
        inputs, options, flags);                                                                     \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS_AS(CORE, FUNCTION)

#define ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_ASSETS(CORE, ORDER) \
  ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_ASSETS_AS(CORE, ORDER, indicator_by_assets)
#define ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS(CORE, ORDER) \
  ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS_AS(CORE, ORDER, indicator_by_options)
