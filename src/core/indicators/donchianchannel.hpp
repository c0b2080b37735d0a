#pragma once
// Donchian channel over high and low: per bar the lowest low and the highest
// high of the last `period` bars, and their midpoint. Both extremes are the
// rolling trackers of min/max, rescanned only when the held extreme leaves
// the window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::donchianchannel {

constexpr std::size_t kInputs = 2;   // high, low
constexpr std::size_t kOptions = 1;  // period
constexpr std::size_t kOutputs = 3;  // lower, middle, upper

using Periods = std::pair<std::uint64_t, std::uint64_t>;  // (period, period - 1)

// The middle line, on doubles or on lanes: one addition, then a
// multiplication by 0.5.
template <class T>
inline T middle(const T& lower, const T& upper) {
  return (lower + upper) * 0.5;
}

// The rescans of every path by the period: single values up to 14, blocks of
// 4 up to 50, blocks of 8 from 51.
inline constexpr rolling_extreme::Scans kScans{14, 50};

struct State {
  min::State min_state;  // lowest low of the window
  max::State max_state;  // highest high of the window

  // Trails of period - 1 make the first bar rescan its whole window, so the
  // seeds (the first low and high) never reach an output.
  static State seed(double first_high, double first_low, std::uint64_t lookback) {
    return {{first_low, lookback}, {first_high, lookback}};
  }

  ORVIK_JSON_RECORD(State, min_state, max_state)
};

// The bar loop over high[first ..] and low[first ..]: bar first + i writes
// cell i of the three lines. Both series have one length; first >= period - 1.
template <std::size_t W>
void cycle(const indicator_types::Inputs<kInputs>& inputs, std::uint64_t period, std::uint64_t first,
           std::array<std::span<double>, kOutputs> out, State& state);

struct IndicatorState {
  std::vector<double> high;  // the last period - 1 highs, oldest first
  std::vector<double> low;   // the last period - 1 lows, oldest first
  State state;
  Periods periods;

  // Wraps a state with copies of the last period - 1 values of high and low.
  static IndicatorState make(State state, std::span<const double> high, std::span<const double> low,
                             Periods periods);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. Streaming takes each bar's windows from
  // the kept bars and the new ones, so both lists must hold exactly
  // period - 1 values (period at least 1, the second count period - 1), and
  // the trails must lie inside the window: the lane kernels rescan only at
  // exactly period - 1.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, high, low, state, periods)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::donchianchannel
