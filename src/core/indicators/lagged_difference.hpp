#pragma once
// Indicators whose every output compares a bar with the bar `period` places
// before it: momentum, rate of change and its ratio. Nothing runs from bar to
// bar, so the state is the window of the last `period` values alone, and the
// three differ only in their per-bar formula (a Rule):
//
//   struct Rule {
//     static constexpr std::size_t outputs;   // main output first, then the optional ones
//     static constexpr std::uint64_t extra;   // a series needs period + extra values
//     static constexpr bool divides;          // whether step divides (how a batch fills, below)
//     template <class T> static std::array<T, outputs> step(T current, T base);
//   };
//
// `step` is written over double and Lanes<K> alike: the fill runs it on four
// cells at a time and on the rest one by one, every lane rounding as the
// scalar step does. A batch call fills each lane as its one-series call
// does (each_lane): lanes would share no work but the reading of a series.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::lagged_difference {

using common::kEpsilon;

// The base a ratio divides by: v where v > 0, else EPS, so a zero or
// negative base divides by EPS instead of flipping the sign. A positive base
// is never floored: as a floor at EPS it was a price, and a coin priced below
// it (1e-16) divided by it. A NaN base stays NaN: a missing bar `period`
// bars back is no base of EPS (rocr read 4e17).
template <class T>
inline T eps_floor(const T& v) {
  if constexpr (std::is_same_v<T, double>) {
    return v > 0.0 || v != v ? v : kEpsilon;
  } else {
    const T zero = T::splat(0.0);
    return numeric::select((v > zero) | (v != v), v, T::splat(kEpsilon));
  }
}

// The options' tests, shared by the one-series call and the batch forms: a
// NaN period is refused like one below 1, never counted as 0, and the
// shortest series is the period's count plus the Rule's extra, saturating.
inline bool valid_options(const std::array<double, 1>& options) { return common::valid_period(options[0]); }
template <class Rule>
std::uint64_t min_length(const std::array<double, 1>& options) {
  return common::sat_add(common::to_count(options[0]), Rule::extra);
}

template <class Rule>
struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  std::uint64_t period = 0;

  // `real` becomes a copy of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: each new bar is paired with the value
  // `period` places before it, read from `real`.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, real, period)
};

template <class Rule>
types::Result<indicator_types::Calculation<IndicatorState<Rule>>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                          const std::array<double, 1>& options,
                                                                          indicator_types::OptionalOutputs flags);

}  // namespace orvik::indicators::lagged_difference
