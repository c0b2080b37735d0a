#pragma once
// Wilder's average true range. `State` is the running state that natr, the
// directional indicators, SuperTrend, the Keltner channel and the Chandelier
// exit embed by value; `init_state` seeds it and `step` advances it one bar,
// on doubles or on lanes alike, so every path rounds the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "indicators/tr.hpp"
#include "indicators/wilders.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::atr {

// (t, a): t = (p − 1)/p carries the average, a = 1 − t (by subtraction, not
// 1/p) weights the bar's true range.
using Multipliers = wilders::Multipliers;

struct State {
  double atr = 0.0;         // after a sum-mode seeding: the sum of the seeded true ranges
  double prev_close = 0.0;  // the previous close of the next bar

  // Seeds over bars 0 .. p − 1: the bare range of bar 0, then the true ranges
  // of bars 1 .. p − 1, written to tr_out[0 .. p − 2] unless tr_out is empty.
  // Mean mode divides their sum by p; sum mode keeps it. Needs 1 <= p, more
  // than p highs and lows and at least p closes: every caller's length check
  // asks for p + 1 bars.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, std::uint64_t p, std::span<double> tr_out, bool sum_mode);

  ORVIK_JSON_RECORD(State, atr, prev_close)
};

// One bar of Wilder's step, atr = fma(atr, t, a × tr); returns the bar's true range.
template <class T>
inline T step(T& atr, T& prev_close, const T& high, const T& low, const T& close, const T& t, const T& a) {
  const T tr = tr::true_range(high, low, prev_close);
  atr = ema::smooth(atr, t, tr, a);
  prev_close = close;
  return tr;
}

// Runs `step` over the bars (each series at least as long as atr_out):
// atr_out[i] and, unless it is empty, tr_out[i] take bar i's values.
void cycle(const indicator_types::Inputs<3>& bars, std::span<double> atr_out, std::span<double> tr_out, State& s,
           const Multipliers& m);

struct IndicatorState {
  State state;
  Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing,
  // and any pair of factors is a valid (if unusual) smoothing.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// Inputs high, low, close; options [period]; flag 0 selects `tr`. Outputs
// [atr: n − p values, tr: n − 1 values or empty].
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The period count of a one-series calculation of the family (atr, natr),
// after its checks in their order: a period below 1 or NaN (which would count
// as 0) is InvalidOptions, fewer than p + 1 highs NotEnoughData, unequal
// series InvalidInputs.
types::Result<std::uint64_t> checked_period(const indicator_types::Inputs<3>& inputs, double period);

// The mean-mode seed of a one-series calculation over bars 0 .. p − 1, whose
// true ranges go to the head of tr_out unless it is empty; with it the rest
// of tr_out, which the bars from p on fill.
std::pair<State, std::span<double>> seed(const indicator_types::Inputs<3>& inputs, std::uint64_t p,
                                         std::span<double> tr_out);

}  // namespace orvik::indicators::atr
