#pragma once
// Hull moving average: with p2 = p / 2 and s = floor(sqrt(p)), each bar gives
// the difference d = 2 WMA(p2) - WMA(p), and the output is the weighted
// average of the last s differences. The two inner averages are weighted
// windows (wma::State and its step); the differences live in a ring of s
// slots, over which two running sums give the outer average. Each of the three
// windows keeps a watch and takes its sums afresh after a value far larger
// than the rest has left it (window_watch.hpp): the inner ones on the series
// (each wma::State keeps its own), the outer one on the differences its ring
// holds (State::watch).
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_watch.hpp"
#include "indicators/wma.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::hma {

using ring_buffer::single_buffer::generic_buffer::Buffer;

// The length of the outer average: the square root of p as a double,
// truncated. Exact for every perfect square below 2^53.
inline std::uint64_t sqrt_period(std::uint64_t period) {
  return common::to_count(std::sqrt(static_cast<double>(period)));
}

struct State {
  Buffer<double> prev_diff;  // the last s differences; `index` holds the oldest
  wma::State state1;         // the full window of p bars
  wma::State state2;         // the half window of p2 bars
  // Between bars: the ring weighted 0 (oldest) to s - 1 (newest), and the
  // ring's sum without its oldest value, so that one bar's additions give
  // weights 1 to s over the ring with the oldest value replaced.
  double weighted_sumsqrt = 0.0;
  double sumsqrt = 0.0;
  window_watch::Watch watch;  // what the outer sums took in since they were last taken afresh

  // Seeds over series[0, p + s) and returns the position of the first bar
  // not consumed (p + s) with the state. The series holds at least p + s
  // values and p is at least 2 (one slot in the ring, one bar in the half window).
  static std::pair<std::uint64_t, State> init_state(std::span<const double> series, std::uint64_t period);

  // The watches of sums just taken from their windows: the last `period`
  // values of `series` (its last `period` values at least), and the ring.
  void watch_windows(std::span<const double> series, std::uint64_t period);

  ORVIK_JSON_RECORD(State, prev_diff, state1, state2, weighted_sumsqrt, sumsqrt, watch)
};

// (s, Ds, (1/p, D, p), (1/p2, D2, p2)): the weight sums of the three averages
// with the counts as doubles; each triple has the form of wma::Multipliers.
using Multipliers = std::tuple<double, double, wma::Multipliers, wma::Multipliers>;

Multipliers multipliers(std::uint64_t period);

// The constants one bar reads, on doubles or splat into lanes.
template <class T>
struct Constants {
  T s, ds, divisor1, weight1, divisor2, weight2;

  static Constants from(const Multipliers& m) {
    const auto& [s, ds, full, half] = m;
    return {numeric::splat<T>(s),
            numeric::splat<T>(ds),
            numeric::splat<T>(std::get<1>(full)),
            numeric::splat<T>(std::get<2>(full)),
            numeric::splat<T>(std::get<1>(half)),
            numeric::splat<T>(std::get<2>(half))};
  }
};

template <class T>
struct Hull {
  T output;
  T difference;  // the value the ring takes in
};

// One bar over anything shaped like State (lanes included) but for the
// oldest difference leaving the outer sum: both inner windows take the
// weighted-average step, the difference enters the outer sums, and the
// weighted sum is brought back to its between-bar meaning. The lanes read
// the oldest difference only at the next bar and subtract it there.
//
// Fused is the lanes' rounding: d = fma(a2, 2, -a1), equal to (a2 + a2) - a1
// whenever a2 + a2 is finite, and wss = fma(d, s, wss), rounded once where
// the one-series path rounds the product and then the sum. The second is the
// only place the lanes may differ, in the last bits (never when s is a power
// of two, where d * s is exact).
template <bool Fused, class W, class T>
inline Hull<T> hull_enter(W& state1, W& state2, T& wss, T& ss, const T& y, const T& y_p, const T& y_p2,
                          const Constants<T>& c) {
  using numeric::fma;
  // Both averages' divisions at once: three divisions a bar bound the
  // one-series loop by the divider.
  const auto [a1, a2] = numeric::divide_pair(wma::cycle_sums(state1, y, y_p, c.weight1), c.divisor1,
                                                     wma::cycle_sums(state2, y, y_p2, c.weight2), c.divisor2);
  T d;
  if constexpr (Fused) {
    d = fma(a2, numeric::splat<T>(2.0), -a1);
    wss = fma(d, c.s, wss);
  } else {
    d = (a2 + a2) - a1;
    wss = wss + d * c.s;
  }
  ss = ss + d;
  const T output = wss / c.ds;
  wss = wss - ss;
  return {output, d};
}

// What a difference brings into the outer sums, as their watch sees it (over
// double or four at a time). A NaN difference of finite prices is the inner
// sums' overflow (a price near the largest double makes both averages
// infinite): an infinity, forgotten once it has left. A NaN price keeps the
// inner sums, and so every later difference, NaN for good.
template <class T>
inline T difference_magnitude(const T& d) {
  const T m = numeric::abs(d);
  return numeric::select(m == m, m, numeric::splat<T>(std::numeric_limits<double>::infinity()));
}

// The outer sums taken afresh from a ring of s differences, value(k) the k-th
// oldest, as the seed fills them: through the step's additions from +0.
// `output` is the last bar's, the weighted average of the ring; `wss` is the
// weighted sum as it stands between bars (the oldest difference weighted 0),
// `sum` the sum of all s (the oldest still in it).
struct Outer {
  double output, wss, sum;
};
template <class Value>
inline Outer outer_sums(Value&& value, std::uint64_t s, const Constants<double>& c) {
  double w = 0.0, sum = 0.0, output = 0.0;
  for (std::uint64_t k = 0; k < s; ++k) {
    const double d = value(k);
    w = w + d * c.s;
    sum = sum + d;
    output = w / c.ds;
    w = w - sum;
  }
  return {output, w, sum};
}

// Bars [from, to), the outer sums of each taken afresh (a window of three or
// fewer differences, or the one bar after which a window is): bar i's
// window the s differences from oldest[i], its output o[i]. Returns the last
// bar's sums. Its bars have no sums to carry from one to the next, so they
// go four (or two) at a time, a lane each, their divisions in one
// instruction.
Outer outer_stretch(const double* oldest, std::uint64_t s, const Constants<double>& c, double* o, std::size_t from,
                    std::size_t to);

struct IndicatorState {
  State state;
  Multipliers multipliers{};
  std::vector<double> real;  // the last `period` inputs, oldest first
  std::uint64_t period = 0;
  std::uint64_t period2 = 0;

  // The multi-lane frames build their states with this: `real` becomes a copy
  // of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, State&& state, std::uint64_t period,
                             std::uint64_t period2, const Multipliers& multipliers);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The streaming step reads `real` at the offsets period and period - period2
  // and writes the ring at `index`: the windows must agree with the period.
  std::optional<std::string> validate() const;
  // A state saved without its watches: its windows'.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, multipliers, real, period, period2)
};

// Advances `state` over window[period ...]: each bar pairs with the values
// `period` and `period2` places before it, and writes its average to `out`.
void run(State& state, std::span<const double> window, std::uint64_t period, std::uint64_t period2,
         const Multipliers& m, std::span<double> out);

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// A Hull average needs at least one bar in its half window, p >= 2: period 1
// leaves it empty (0 / 0 on every bar, NaN throughout), and a NaN period
// would count as 0, with no slot in the ring. Written so that NaN fails.
constexpr bool valid_period(double x) { return x >= 2.0; }

// The smallest accepted input length, p + s + 1. It saturates: a period
// counted at the largest count needs more values than any series holds.
inline std::uint64_t min_data(std::uint64_t period) {
  return common::sat_add(common::sat_add(period, sqrt_period(period)), 1);
}

}  // namespace orvik::indicators::hma
