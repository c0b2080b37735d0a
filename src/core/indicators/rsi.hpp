#pragma once
// Relative strength index: Wilder-smoothed averages of the bar-to-bar gains
// and losses, seeded with their plain means over the first p changes, and the
// gains' share of both on a scale of 0 to 100. The stochastic RSI holds the
// running State by value and advances it with the same step.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "numeric/lanes.hpp"
#include "indicators/wilders.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::rsi {

// (e, a): e = (p − 1)/p carries the previous average, a = 1 − e (by
// subtraction, so not 1/p: for p = 14 it lies two units in the last place
// below 1/14) weights the new gain or loss. Wilder's own factors.
using Multipliers = wilders::Multipliers;
inline Multipliers multipliers(std::uint64_t period) { return wilders::multipliers(period); }

// The gain and the loss of one change d; a NaN change is neither.
template <class T>
inline T gain(const T& d) {
  using numeric::select;
  const T zero = numeric::splat<T>(0.0);
  return select(d > zero, d, zero);
}
template <class T>
inline T loss(const T& d) {
  using numeric::select;
  const T zero = numeric::splat<T>(0.0);
  const T m = -d;
  return select(m > zero, m, zero);
}

// The seed over bars 0 .. period: gains and losses of the changes at bars
// 1 .. period added in order, each total divided by the period; `bar(j)`
// gives bar j in the number type of the step (double, or one bar per lane).
template <class T, class Bar>
inline void seed(T& up_sum, T& down_sum, T& prev_real, std::uint64_t period, Bar&& bar) {
  T gains = numeric::splat<T>(0.0), losses = numeric::splat<T>(0.0);
  T before = bar(0);
  for (std::uint64_t j = 1; j <= period; ++j) {
    const T now = bar(j);
    const T d = now - before;
    gains = gains + gain(d);
    losses = losses + loss(d);
    before = now;
  }
  up_sum = gains / static_cast<double>(period);
  down_sum = losses / static_cast<double>(period);
  prev_real = before;
}

// One bar: both averages smoothed with one fused multiply-add each (the
// product with `a` rounded first), then the RSI without a guard, so two zero
// averages give NaN.
template <class T>
inline T step(T& up_sum, T& down_sum, T& prev_real, const T& x, const T& e, const T& a) {
  const T d = x - prev_real;
  up_sum = ema::smooth(up_sum, e, gain(d), a);
  down_sum = ema::smooth(down_sum, e, loss(d), a);
  prev_real = x;
  return (up_sum / (down_sum + up_sum)) * 100.0;
}

struct State {
  double up_sum = 0.0;    // the average gain (an average, whatever the name says)
  double down_sum = 0.0;  // the average loss, as a magnitude
  double prev_real = 0.0;  // the last price consumed

  // Seeded over real[0 .. period]; the caller has checked that real holds
  // period + 1 values.
  static State init_state(std::span<const double> real, std::uint64_t period);

  double update(double x, const Multipliers& m) { return step(up_sum, down_sum, prev_real, x, m.first, m.second); }

  ORVIK_JSON_RECORD(State, up_sum, down_sum, prev_real)
};

// Advances `s` over every value of `x`, writing each RSI to `out` (same length).
void run(State& s, const Multipliers& m, std::span<const double> x, std::span<double> out);

struct IndicatorState {
  State state;
  Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes nothing, and any
  // factors are arithmetic the step can take.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }
// The length the calculations require: p + 1 without wrapping.
constexpr std::uint64_t min_length(std::uint64_t period) { return common::sat_add(period, 1); }

}  // namespace orvik::indicators::rsi
