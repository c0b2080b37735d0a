#pragma once
// Ichimoku cloud over high, low and close with a short period s and a long
// period L: the midpoints of the highest high and the lowest low over the
// last s bars (conversion), L bars (base) and 2L bars (leading span B),
// leading span A between the first two, and on request the lagging span, a
// copy of the closes. Nothing is shifted: every value belongs to the bar it
// was computed at (the display offsets are drawing hints only).
//
// The six extremes are the rolling trackers of min/max (two per window),
// rescanned only when the held extreme leaves its window, each window with
// the scans declared below on every path (the whole call, streaming, the
// lanes), so that they agree on windows holding a NaN too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::ichimoku {

constexpr std::size_t kInputs = 3;   // high, low, close
constexpr std::size_t kOptions = 2;  // short_period, long_period
constexpr std::size_t kOutputs = 5;  // conversion, base, leading_span_a, leading_span_b, lagging_span
constexpr std::size_t kMainOutputs = 4;

// (period, lookback = period - 1) of one window.
using Window = std::pair<std::uint64_t, std::uint64_t>;
// The short (s), medium (L) and long (2L) windows. The long lookback 2L - 1
// is also the number of bars a state keeps.
using Periods = std::tuple<Window, Window, Window>;

// The periods of counts s and L, 2L formed from the count (not from the
// doubled option). The callers have checked 1 <= s <= L and 3L in range.
constexpr Periods make_periods(std::uint64_t s, std::uint64_t l) { return {{s, s - 1}, {l, l - 1}, {2 * l, 2 * l - 1}}; }
constexpr const Window& short_window(const Periods& p) { return std::get<0>(p); }
constexpr const Window& medium_window(const Periods& p) { return std::get<1>(p); }
constexpr const Window& long_window(const Periods& p) { return std::get<2>(p); }

// The options as tested: short below 1, or not below long, is refused; both
// comparisons are written so that a NaN fails them.
constexpr bool valid_options(double short_period, double long_period) {
  return short_period >= 1.0 && short_period < long_period;
}

// The two counts the minimum length adds: the doubled option and the option,
// each truncated with saturation. For a whole L this is 3L, for 10.7 it is
// 21 + 10 = 31 (the calculation itself needs 2L - 1 bars).
constexpr std::uint64_t doubled_count(double long_period) { return common::to_count(long_period + long_period); }

// The minimum input length the calculations test: the sum saturates, so a
// long period whose 3L passes the 64-bit range can never be satisfied.
constexpr std::uint64_t min_length(double long_period) {
  return common::sat_add(doubled_count(long_period), common::to_count(long_period));
}

// The same sum as Python's min_data answers it: modulo 2^64.
constexpr std::uint64_t min_data(double long_period) {
  return doubled_count(long_period) + common::to_count(long_period);
}

// The four values of a bar, on doubles or on lanes: plain sums times 0.5,
// leading span A from the conversion and base values as stored.
template <class T>
struct BarValues {
  T conversion, base, span_a, span_b;
};
template <class T>
inline T midpoint(const T& a, const T& b) {
  return (a + b) * 0.5;
}
template <class T>
inline BarValues<T> bar_values(const T& short_min, const T& short_max, const T& medium_min, const T& medium_max,
                               const T& long_min, const T& long_max) {
  BarValues<T> v;
  v.conversion = midpoint(short_max, short_min);
  v.base = midpoint(medium_max, medium_min);
  v.span_a = midpoint(v.conversion, v.base);
  v.span_b = midpoint(long_max, long_min);
  return v;
}

struct State {
  min::State short_min_state;   // lowest low of the short window
  max::State short_max_state;   // highest high of the short window
  min::State medium_min_state;  // lowest low of the medium window
  max::State medium_max_state;  // highest high of the medium window
  min::State long_min_state;    // lowest low of the long window
  max::State long_max_state;    // highest high of the long window

  // The warm-up over bars 0 .. 2L - 2 of high and low (n >= 2L - 1 bars):
  // seeds every tracker from bar 0 with its trail at the lookback (so its
  // first step rescans its whole window), steps the short trackers from bar
  // s - 1 and the medium ones from bar L - 1, and writes each such bar's
  // conversion, base and leading span A where the bar has a cell (each line
  // right-aligned with the series: bar t at index t - (n - size)). The long
  // trackers keep the seed, so the first main bar, 2L - 1, rescans them.
  static State init_state(std::span<const double> high, std::span<const double> low, const Periods& periods,
                          std::span<double> conversion, std::span<double> base, std::span<double> span_a);

  ORVIK_JSON_RECORD(State, short_min_state, short_max_state, medium_min_state, medium_max_state, long_min_state,
                    long_max_state)
};

// The output lines of the main loop, in output order.
using MainLines = std::array<std::span<double>, kMainOutputs>;

// The main loop: bars 2L - 1 .. size - 1 of high and low (one length; the
// rescans read them in place), bar t into cell t - (2L - 1) of every line.
// The short trackers rescan WS wide, the medium WM, the long WL.
template <std::size_t WS, std::size_t WM, std::size_t WL>
void cycle(std::span<const double> high, std::span<const double> low, const Periods& periods, State& state,
           const MainLines& out);

// The rescans of each window after the warm-up: the short windows by single
// values and the medium ones by blocks of 4 at every span, the long ones by
// blocks of 4 up to a span of 40 and of 8 past it. The warm-up scans by the
// trackers' own (rolling_extreme::kScans) of each window's period.
inline constexpr std::size_t kShortWidth = 1, kMediumWidth = 4;
inline constexpr rolling_extreme::Scans kLongScans{0, 40};

// cycle<kShortWidth, kMediumWidth, W> with the long window's width W.
void run_main_loop(std::span<const double> high, std::span<const double> low, const Periods& periods, State& state,
                   const MainLines& out);

// A copy of close when flag 0 is set (and close is not empty), else empty.
indicator_types::Line lagging_output(std::span<const double> close, indicator_types::OptionalOutputs flags);

struct IndicatorState {
  Periods periods;
  std::vector<double> high;  // the last 2L - 1 highs, oldest first
  std::vector<double> low;   // the last 2L - 1 lows, oldest first
  State state;               // the trackers after the last bar

  // Keeps copies of the last 2L - 1 values of high and low (each at least
  // that long).
  static IndicatorState make(std::span<const double> high, std::span<const double> low, const Periods& periods,
                             const State& state);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. Streaming rescans every window from the
  // kept bars and writes one cell per new bar, so `periods` must be
  // ((s, s - 1), (L, L - 1), (2L, 2L - 1)) with 1 <= s <= L and 2L in range,
  // `high` and `low` must hold 2L - 1 values each, and every trail must lie
  // within its window (the lane kernels rescan only at exactly the lookback).
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, periods, high, low, state)
};

// Checks, in order: the options (InvalidOptions), the length of high against
// min_length (NotEnoughData), the lengths of low and close (InvalidInputs).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::ichimoku
