#pragma once
// Chandelier exit: two trailing stops `step` average true ranges inside the
// window's extremes, the long one below the highest high of the last p bars,
// the short one above the lowest low. The extremes are the rolling trackers
// of min and max (a rescan only when the held extreme leaves the window), the
// average true range is Wilder's (atr::State). What follows the trackers on
// a bar, the smoothing of its true range and the two fused exits, is one
// template over doubles and lanes, so every lane rounds as the one-series
// path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "indicators/ema.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::chandelierexit {

constexpr std::size_t kInputs = 3;   // high, low, close
constexpr std::size_t kOptions = 2;  // period, step
constexpr std::size_t kOutputs = 6;  // long, short, then the optional atr, tr, min, max

using Periods = std::pair<std::uint64_t, std::uint64_t>;  // (p, p − 1)
// (step, (t, a)): t = (p − 1)/p carries the average true range, a = 1 − t
// (by subtraction, not 1/p) weights the bar's true range.
using Multipliers = std::pair<double, atr::Multipliers>;

// The bar after its extremes: the true range smoothed into `atr`, then
// long = max − step·atr and short = min + step·atr, each one fused
// multiply-add on the new average.
template <class T>
inline std::array<T, 2> exits(T& atr, const T& tr, const T& t, const T& a, const T& step, const T& highest,
                              const T& lowest) {
  using numeric::fma;
  atr = ema::smooth(atr, t, tr, a);
  return {fma(atr, -step, highest), fma(atr, step, lowest)};
}

// The rescans of every path by the period: single values up to 10, blocks of
// 4 up to 25, blocks of 8 from 26. (The seeding scans with the trackers' own,
// rolling_extreme::kScans.)
inline constexpr rolling_extreme::Scans kScans{10, 25};

struct State {
  min::State min_state;  // lowest low of the last p bars and its age
  max::State max_state;  // highest high of the last p bars and its age
  atr::State atr_state;  // average true range and the close of the last bar

  // Seeds over bars 0 .. p − 1: both trackers over their first p values
  // (each writing its extreme into min_out[0] / max_out[0] unless empty),
  // the average true range as the mean of the bars' true ranges (those of
  // bars 1 .. p − 1 into tr_out[0 .. p − 2] unless empty). Needs 1 <= p and
  // p + 1 bars.
  static State init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                          std::uint64_t p, std::span<double> tr_out, std::span<double> min_out,
                          std::span<double> max_out);

  ORVIK_JSON_RECORD(State, min_state, max_state, atr_state)
};

struct IndicatorState {
  std::vector<double> high;  // the last p highs, oldest first
  std::vector<double> low;   // the last p lows, oldest first
  State state;
  Periods periods;
  Multipliers multipliers;

  // The multi-lane frames build their states with this: copies of the last
  // p values of high and low.
  static IndicatorState make(std::span<const double> high, std::span<const double> low, const State& state,
                             std::uint64_t p, const Multipliers& multipliers);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. Streaming joins the kept bars and the new
  // ones and reads each bar's window p values back, so both windows must hold
  // exactly p values (a longer one would make it write past its outputs),
  // p must be at least 1 with the second count p − 1, and both trails must
  // lie inside the window (the lane kernels rescan only at exactly p − 1).
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, high, low, state, periods, multipliers)
};

// The lengths of the lines over n bars under the period count p: long, short
// and atr cover bars p .. n − 1, tr bars 1 .. n − 1, min and max the windows
// ending at bars p − 1 .. n − 1. Flags 0 .. 3 select atr, tr, min, max.
std::array<std::size_t, kOutputs> lengths(std::uint64_t p, std::size_t n, indicator_types::OptionalOutputs flags);

// (step, (t, a)) of a period count and a step.
Multipliers multipliers(std::uint64_t p, double step);

// Inputs high, low, close; options [period, step]. A period below 1 or NaN,
// or a step at or below 0 or NaN, is InvalidOptions; fewer than p + 1 highs
// NotEnoughData; unequal series InvalidInputs.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The smallest accepted input length for a period count: p + 1, wrapping as
// min_data's rule (the Python layer adds the one exactly).
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::chandelierexit
