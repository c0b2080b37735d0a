#pragma once
// The batch forms of momentum, rate of change and its ratio. Their lanes
// would share no work but the reading of a series, so each lane is its
// one-series calculation (lagged_difference::each_lane, whose fill says
// which lanes take turns and which fill one after the other): outputs and
// saved states are the one-series call's bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/lagged_difference_impl.hpp"
#include "indicators/simd_indicators/each_lane.hpp"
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

}  // namespace orvik::indicators::simd_indicators::lagged_difference_frames

// Definitions of the declared forms of CORE (its Rule), checked in ORDER.
#define ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_ASSETS(CORE, ORDER)                                          \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return lagged_difference_frames::by_assets<CORE::Rule, lagged_difference_frames::Checks::ORDER, N>( \
        inputs, options, flags);                                                                     \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS(CORE)

#define ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS(CORE, ORDER)                                         \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return lagged_difference_frames::by_options<CORE::Rule, lagged_difference_frames::Checks::ORDER, N>( \
        inputs, options, flags);                                                                     \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS(CORE)
