#pragma once
// Williams %R over high, low and close: where each bar's close stands within
// the lowest low and highest high of the last `period` bars, 0 at the highest
// high and 100 at the lowest low. The extremes are the rolling trackers of
// max/min, rescanned only when the held extreme leaves the window; the
// optional outputs are those extremes themselves.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::willr {

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// ((highest - close) * 100) / range, in that order and unfused, brought
// within [0, 100] (a close outside its window's range, or rounding at the
// bottom of it, would leave it); 0 where the window is flat, its range
// exactly 0. On doubles or on lanes. A bar whose window holds a NaN in high
// or low is NaN (missing_bars.hpp; the callers blank it), as is one with a
// NaN close.
template <class T>
[[gnu::always_inline]] inline T percent_of_range(const T& close, const T& highest, const T& range) {
  using numeric::select;
  const T zero = numeric::splat<T>(0.0);
  return select(range == zero, zero, missing_bars::within(((highest - close) * 100.0) / range, 0.0, 100.0));
}

inline double percent_r(double close, double lowest, double highest) {
  return percent_of_range(close, highest, highest - lowest);
}

// The rescans of every path by the period: single values up to 13, blocks of
// 4 up to 24, blocks of 8 from 25.
inline constexpr rolling_extreme::Scans kScans{13, 24};

// The period as a count; the shortest accepted series is one bar more,
// saturating, so a huge period fails the length check.
inline std::uint64_t period_of(const std::array<double, kOptions>& options) { return common::to_count(options[0]); }
inline std::uint64_t min_length(std::uint64_t period) { return common::sat_add(period, 1); }

struct State {
  min::State min_state;  // lowest low of the window of the last bar
  max::State max_state;  // highest high of that window

  // Both trackers over bars 0 .. period - 1 (the lows' first), each writing
  // its extreme into cell 0 of its output when that is not empty. period at
  // least 1, both series at least period long.
  static State init_state(std::span<const double> high, std::span<const double> low, std::uint64_t period,
                          std::span<double> min_out, std::span<double> max_out);

  ORVIK_JSON_RECORD(State, min_state, max_state)
};

struct IndicatorState {
  State state;
  std::vector<double> high;  // the last `period` highs, oldest first
  std::vector<double> low;   // the last `period` lows, oldest first
  std::uint64_t period = 0;

  // Wraps a state with copies of the last `period` values of high and low.
  static IndicatorState make(const State& state, std::span<const double> high, std::span<const double> low,
                             std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. Streaming reads the new bars at
  // positions period + j of the joined windows, so both must hold exactly
  // `period` values (period at least 1); the trackers rescan only when their
  // trail reaches the period, and the lanes only at exactly period - 1.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, high, low, period)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::willr
