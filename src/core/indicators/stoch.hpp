#pragma once
// Slow stochastic oscillator over high, low and close. Per bar the raw %K
// places the close within the lowest low and highest high of the last
// k_period bars (0 to 100); stoch_k is the mean of the last k_slow raw values
// and stoch_d the mean of the last d_period stoch_k values. The extremes are
// the rolling trackers of max/min, rescanned only when the held extreme
// leaves the window; both means are running sums over rings, updated by
// difference and recomputed only where a NaN has left a ring.
//
// Missing bars: a raw %K whose window holds a NaN in high or low (or whose
// close is NaN) is NaN (missing_bars.hpp), and each mean is NaN while its
// ring holds one; the sum a NaN spoilt is summed afresh from the ring once
// the NaN has left it. Every value is brought within [0, 100], where a close
// outside its window's range or a sum's residue would leave it.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"
#include "indicators/sma.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::stoch {

using ring_buffer::single_buffer::generic_buffer::Buffer;
using Ring = Buffer<double>;
// (1 / k_slow, 1 / d_period), each the reciprocal of the count as a double.
using Multipliers = std::pair<double, double>;

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 3;

// Raw %K of one bar, on doubles or on lanes: ((close - lowest) * 100) / range
// within [0, 100], 0 where the window is flat (its range exactly 0).
template <class T>
inline T raw_k(const T& close, const T& lowest, const T& highest) {
  using numeric::select;
  const T range = highest - lowest;
  const T zero = numeric::splat<T>(0.0);
  return select(range == zero, zero, missing_bars::within(((close - lowest) * 100.0) / range, 0.0, 100.0));
}

// A running sum that a NaN spoilt, once the NaN has left the full window of
// n values: the values summed afresh, oldest first, from 0; window(k) reads
// the k-th oldest. While a NaN is in the window, or for a sum that is a
// number, the sum as it is.
template <class Window>
inline double recovered(std::uint64_t n, double sum, const Window& window) {
  if (!std::isnan(sum)) return sum;
  double fresh = 0.0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const double v = window(k);
    if (std::isnan(v)) return sum;
    fresh += v;
  }
  return fresh;
}

// The same over a full ring.
inline double recovered(const Ring& ring, double sum) {
  return recovered(ring.capacity, sum, [&](std::uint64_t k) { return ring.vals[(ring.index + k) % ring.capacity]; });
}

// A mean outside [0, 100] or NaN (the bar's `out`): a sum a NaN has left
// summed afresh, then the mean brought within [0, 100].
template <class Window>
inline double unusual_mean(double& sum, double multiplier, double out, std::uint64_t n, const Window& window) {
  if (std::isnan(sum)) {
    sum = recovered(n, sum, window);
    out = multiplier * sum;
  }
  return missing_bars::within(out, 0.0, 100.0);
}

// One value into a full window of n values and the mean it leaves, within
// [0, 100]: `leaving` is the value it replaces, window(k) the k-th oldest
// once it is in. The test is a branch that always goes one way on data the
// mean keeps in bounds, where bounds taken by selects would weigh on every
// bar's step. The one-series run keeps its windows as linear
// histories, the streaming step as rings, the lanes' rings one shared
// position for all lanes: all take this step.
template <class Window>
inline double average(double& sum, double value, double leaving, double multiplier, std::uint64_t n,
                      const Window& window) {
  const double out = sma::step(sum, value, leaving, multiplier);
  if (!(out >= 0.0 && out <= 100.0)) [[unlikely]] return unusual_mean(sum, multiplier, out, n, window);
  return out;
}

// The same with a ring: the value leaving it is read before the push
// overwrites it.
inline double average(Ring& ring, double& sum, double value, double multiplier) {
  const double leaving = ring.vals[ring.index];
  ring.push(value);
  return average(sum, value, leaving, multiplier, ring.capacity,
                 [&](std::uint64_t k) { return ring.vals[(ring.index + k) % ring.capacity]; });
}

// The rescans of every path by k_period: the trackers' own.
inline constexpr rolling_extreme::Scans kScans = rolling_extreme::kScans;

// The three options as counts, and the reciprocals the means multiply by.
// The multi-option lanes carry one of these each.
struct Periods {
  std::uint64_t k_period = 0;
  Multipliers multipliers{};
  std::uint64_t k_slow = 0;
  std::uint64_t d_period = 0;

  static Periods from(const std::array<double, kOptions>& options);
  // The first bar the per-bar step computes after the warm-up: Kp + Ks + Dp.
  std::uint64_t warm_up() const { return common::sat_add(common::sat_add(k_period, k_slow), d_period); }
};

// Every period at least 1; NaN fails.
bool valid_options(const std::array<double, kOptions>& options);

// The shortest accepted series, and what min_data answers: the sum of the
// three option values (as doubles, left to right), truncated, plus one,
// saturating. It reads no validity: a NaN option gives 1. For valid options
// whose counts add up below 2^53 the truncated sum is at least the sum of the
// counts, so outputs sized from the counts always fit a series this long.
std::uint64_t min_data(const std::array<double, kOptions>& options);

// (length of stoch_k, length of stoch_d) for an input length, from the
// counts: n - Kp - Ks and n - Kp - Ks - Dp, wrapping. Callers pass a length
// that min_data accepts.
std::pair<std::uint64_t, std::uint64_t> output_length(std::uint64_t length, const Periods& periods);

struct State {
  Ring prev_k;  // the last k_slow raw %K values
  Ring prev_d;  // the last d_period stoch_k values
  min::State min_state;
  max::State max_state;
  double k_sum = 0.0;  // sum of prev_k, carrying every update's rounding
  double d_sum = 0.0;  // sum of prev_d

  // Empty rings of capacities k_slow and d_period, both sums 0.
  static State make(std::uint64_t min_trail, std::uint64_t max_trail, std::uint64_t k_slow, std::uint64_t d_period,
                    double min_seed, double max_seed);

  struct Seeded;
  // The warm-up over bars Kp + 1 .. Kp + Ks + Dp - 1 of [high, low, close]:
  // fills both rings and writes the first Dp stoch_k values into the front of
  // `stoch_k_out`. Bars 0 and 1 never enter a window: the first raw %K is
  // bar Kp + 1's. The series must hold at least Kp + Ks + Dp bars.
  static Seeded init_state(const indicator_types::Inputs<kInputs>& inputs, const Periods& periods,
                           std::span<double> stoch_k_out);

  // One bar after the warm-up, within a pass: the extremes over the bar's
  // windows (k_period values each, the bar's own last), then both means. W is
  // the rescan's width (1, 4 or 8). Returns (stoch_k, stoch_d).
  template <std::size_t W>
  std::pair<double, double> step(std::span<const double> high_window, std::span<const double> low_window,
                                 double close, const Multipliers& m, rolling_extreme::PairPass& pass) {
    const double raw = extremes_raw<W>(high_window, low_window, close, pass);
    const double k = average(prev_k, k_sum, raw, m.first);
    return {k, average(prev_d, d_sum, k, m.second)};
  }

  template <std::size_t W>
  double extremes_raw(std::span<const double> high_window, std::span<const double> low_window, double close,
                      rolling_extreme::PairPass& pass) {
    min_state.update<W>(low_window, pass.min);
    max_state.update<W>(high_window, pass.max);
    return raw_k(close, min_state.min, max_state.max);
  }

  // What the per-bar step relies on, for an owner that knows k_period: ring
  // layouts with full windows, trails inside the window.
  std::optional<std::string> check(std::uint64_t k_period) const;

  ORVIK_JSON_RECORD(State, prev_k, prev_d, min_state, max_state, k_sum, d_sum)
};

struct State::Seeded {
  State state;
  std::uint64_t written = 0;  // stoch_k cells written: Dp
  std::uint64_t next_bar = 0;  // the first bar left to the per-bar step: Kp + Ks + Dp
};

// The per-bar step over close[first ..] (n = close.size()), writing bar
// first + i to place i of both outputs. high and low have one length, at
// least n, aligned at their ends with close. W: 1, 4 or 8.
template <std::size_t W>
void cycle(const indicator_types::Inputs<kInputs>& inputs, std::uint64_t k_period, std::uint64_t first, State& state,
           std::span<double> stoch_k_out, std::span<double> stoch_d_out, const Multipliers& multipliers);
extern template void cycle<1>(const indicator_types::Inputs<kInputs>&, std::uint64_t, std::uint64_t, State&,
                              std::span<double>, std::span<double>, const Multipliers&);
extern template void cycle<4>(const indicator_types::Inputs<kInputs>&, std::uint64_t, std::uint64_t, State&,
                              std::span<double>, std::span<double>, const Multipliers&);
extern template void cycle<8>(const indicator_types::Inputs<kInputs>&, std::uint64_t, std::uint64_t, State&,
                              std::span<double>, std::span<double>, const Multipliers&);

struct IndicatorState {
  State state;
  std::vector<double> high;  // the last k_period highs, oldest first
  std::vector<double> low;   // the last k_period lows, oldest first
  Multipliers multipliers{};
  std::uint64_t k_period = 0;

  // Wraps a state with copies of the last k_period values of high and low.
  static IndicatorState make(State state, std::span<const double> high, std::span<const double> low,
                             const Multipliers& multipliers, std::uint64_t k_period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. The streaming step takes each bar's
  // windows from `high`/`low` and the new bars, so both must hold exactly
  // k_period values (k_period at least 1); it pushes into full rings at
  // their positions; the trackers rescan only when their trail reaches the
  // period.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, high, low, multipliers, k_period)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::stoch
