#pragma once
// Hull moving average: with p2 = p / 2 and s = floor(sqrt(p)), each bar gives
// the difference d = 2 WMA(p2) - WMA(p), and the output is the weighted
// average of the last s differences. The two inner averages are weighted
// windows (wma::State and its step); the differences live in a ring of s
// slots, over which two running sums give the outer average. Each of the three
// windows takes its sums afresh where a value far larger than the rest leaves
// it (window_refresh.hpp): the inner ones on the series, the outer one on the
// differences its ring holds.
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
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
#include "indicators/window_refresh.hpp"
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

  // Seeds over series[0, p + s) and returns the position of the first bar
  // not consumed (p + s) with the state. The series holds at least p + s
  // values and p is at least 2 (one slot in the ring, one bar in the half window).
  static std::pair<std::uint64_t, State> init_state(std::span<const double> series, std::uint64_t period);

  ORVIK_JSON_RECORD(State, prev_diff, state1, state2, weighted_sumsqrt, sumsqrt)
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

// The outer sums taken afresh from the ring `vals` of s slots, as the seed
// fills them: the differences oldest first, from slot `oldest` on, through
// the step's additions from +0. Returns the output of the last of them, the
// weighted average of the ring, and leaves the sums as they stand between
// bars (the oldest difference weighted 0 and out of `ss`).
inline double outer_afresh(const double* vals, std::uint64_t s, std::uint64_t oldest, const Constants<double>& c,
                           double& wss, double& ss) {
  double w = 0.0, sum = 0.0, output = 0.0;
  for (std::uint64_t k = 0, j = oldest; k < s; ++k, j = j + 1 == s ? 0 : j + 1) {
    const double d = vals[j];
    w = w + d * c.s;
    sum = sum + d;
    output = w / c.ds;
    w = w - sum;
  }
  wss = w;
  ss = sum - vals[oldest];
  return output;
}

// The whole bar where a value leaving one of the three windows may be large
// beside it: x[0 .. p] is the bar's full window (x[p] the newest value), the
// difference goes into slot `at` of the ring `vals` of s slots (the slot of
// its oldest difference), whose positions the caller then moves as a push
// does. Each inner window takes its sums afresh where window_refresh decides
// so on the series (wma::refreshes). The outer one does where it decides so
// on the ring's differences, the one `at` held leaving and the ring with the
// new difference staying, and also where the full window takes its sums
// afresh: the differences still in the ring then hold the value that left at
// weights of at most (s - 1) / (p (p + 1) / 2), too little for the ring's
// own test to find at the bar the last of them leaves, while the sums carry
// the rounding of the differences that held it at full weight, which every
// later bar would pass on through `wss - ss`. Their sums before the bar must
// be finite. Fused as in hull_enter. The sums go in and out by value, and
// the bar is forced inline: a loop whose sums reached a call, by reference or
// as a whole, would keep them in memory on every bar.
struct Sums {
  wma::State full, half;
  double wss, ss;
};
struct Hulled {
  Sums sums;
  double output;
};
template <bool Fused>
[[gnu::always_inline]] inline Hulled hull_or_refresh(Sums m, double* vals, std::uint64_t s, std::uint64_t at,
                                                     const double* x, std::uint64_t p, std::uint64_t p2,
                                                     const Constants<double>& c) {
  const bool full_afresh = wma::refreshes(m.full, x + p, x, p);
  const wma::Moved full = wma::sums_or_refresh(m.full, x + p, x, p, c.weight1);
  const wma::Moved half = wma::sums_or_refresh(m.half, x + p, x + (p - p2), p2, c.weight2);
  m.full = full.sums;
  m.half = half.sums;
  const auto [a1, a2] = numeric::divide_pair(full.weighted, c.divisor1, half.weighted, c.divisor2);
  const double d = Fused ? std::fma(a2, 2.0, -a1) : (a2 + a2) - a1;
  const double leaving = vals[at];
  vals[at] = d;
  const std::uint64_t next = at + 1 == s ? 0 : at + 1;
  if ((full_afresh || (window_refresh::suspect(leaving, d) &&
                       window_refresh::leaves(leaving, std::span<const double>(vals, s)))) &&
      window_refresh::finite(m.wss, m.ss)) {
    const double output = outer_afresh(vals, s, next, c, m.wss, m.ss);
    return {m, output};
  }
  if constexpr (Fused) m.wss = std::fma(d, c.s, m.wss);
  else m.wss = m.wss + d * c.s;
  m.ss = m.ss + d;
  const double output = m.wss / c.ds;
  m.wss = m.wss - m.ss;
  m.ss = m.ss - vals[next];
  return {m, output};
}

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

  ORVIK_JSON_RECORD(IndicatorState, state, multipliers, real, period, period2)
};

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
