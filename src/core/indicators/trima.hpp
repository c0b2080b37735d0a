#pragma once
// Triangular moving average: weights rise by one from the oldest value of the
// window to its middle and fall by one to the newest. Three running sums carry
// the window, so a bar costs a handful of additions whatever the period: the
// weighted sum, the sum of the values whose weight rises when the window moves
// on (the lead part) and the sum of those whose weight falls (the trail part).
// The three sums share one window of values of one scale, and one watch: they
// are taken afresh from the window only after a value far larger than the
// rest has left it (window_watch.hpp); the one-series path, streaming and
// every lane go through the same step templates and take the sums afresh at
// the same bars, so they carry the same doubles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::trima {

// The sums of the next window's first p - 1 values, the newest of that window
// not yet included.
struct State {
  double weight_sum = 0.0;  // each value times its weight in the next window
  double lead_sum = 0.0;    // positions lead_start .. p - 2; stays 0 for p <= 3
  double trail_sum = 0.0;   // positions 0 .. trail_len - 1; stays 0 for p = 1
  window_watch::Watch watch;  // what the sums took in since they were last taken afresh

  // The warm-up over the first p - 1 values (fewer if `values` is shorter),
  // the watch theirs.
  static State init_state(std::span<const double> values, std::uint64_t period);
  // The sums alone, as init_state takes them (the watch left unset).
  static State sums_of(std::span<const double> values, std::uint64_t period);
  // The watch of sums just taken from `values`.
  static window_watch::Watch watch_of(std::span<const double> values);

  ORVIK_JSON_RECORD(State, weight_sum, lead_sum, trail_sum, watch)
};

// What a period fixes: with h = p >> 1, the lead part starts at h + 1, the
// trail part holds p - h values, and the weights add up to (h + 1)(p - h).
struct Weights {
  std::uint64_t lead_start = 0;
  std::uint64_t trail_len = 0;
  double multiplier = 0.0;  // 1 / ((h + 1)(p - h)), the product formed on counts
  std::uint64_t period = 0;

  static Weights of(std::uint64_t period);
};

// Both in the header: a walk takes a short window's sums afresh at every bar.
inline Weights Weights::of(std::uint64_t period) {
  const std::uint64_t half = period >> 1;
  const std::uint64_t trail = period - half;
  return {.lead_start = (period | 1) - half,
          .trail_len = trail,
          .multiplier = 1.0 / static_cast<double>((half + 1) * trail),
          .period = period};
}

// The three sums in a kernel's number type: of one series (a double each),
// or of a pair of lanes side by side.
template <class T>
struct Sums {
  T weight_sum;
  T lead_sum;
  T trail_sum;
};

// The sums of `count` values from first[0] on (at most p - 1 of them) as
// sums_of takes them, of one series (a pointer) or of a pair of lanes of one
// period (a pointer of each, lane_walk::PairTap), lane by lane.
template <class P>
[[gnu::always_inline]] inline auto sums_over(const P& first, std::uint64_t count, std::uint64_t period) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  const Weights w = Weights::of(period);
  const std::uint64_t n = std::min<std::uint64_t>(period == 0 ? 0 : period - 1, count);
  const T zero = numeric::splat<T>(0.0);
  Sums<T> s{zero, zero, zero};
  double weight = 1.0;
  window_watch::afresh_each(0, n, [&](std::uint64_t k) {
    const T x = first[k];
    if (k >= w.lead_start) s.lead_sum = s.lead_sum + x;
    if (k < w.trail_len) s.trail_sum = s.trail_sum + x;
    s.weight_sum = s.weight_sum + weight * x;
    if (k + 1 < w.trail_len) weight += 1.0;
    if (k + 1 >= w.lead_start) weight -= 1.0;
  });
  return s;
}

inline State State::sums_of(std::span<const double> values, std::uint64_t period) {
  const Sums<double> s = sums_over(values.data(), values.size(), period);
  return {s.weight_sum, s.lead_sum, s.trail_sum, {}};
}

// One bar for p >= 3 (on doubles or lanes). `y` enters as the window's newest
// value; `lead_leaving` (position lead_start) leaves the lead part,
// `trail_entering` (position trail_len) joins the trail part and
// `trail_leaving` (position 0) leaves the window.
//
// step_moved is the same bar with the trail part's move (trail_entering -
// trail_leaving) given: it depends on no sum, so a loop may form it for
// several bars at once, and only the rest waits on the bar before.
template <class S, class T>
inline T step_moved(S& s, const T& y, const T& lead_leaving, const T& trail_move, const T& f) {
  const T sum = s.weight_sum + y;
  const T out = f * sum;
  const T t = s.lead_sum + y;
  s.weight_sum = (t - s.trail_sum) + sum;
  s.lead_sum = t - lead_leaving;
  s.trail_sum = trail_move + s.trail_sum;
  return out;
}
template <class S, class T>
inline T step(S& s, const T& y, const T& lead_leaving, const T& trail_entering, const T& trail_leaving,
              const T& f) {
  return step_moved(s, y, lead_leaving, trail_entering - trail_leaving, f);
}

// One bar for p of 1 or 2, which have no lead part: the sums restart from
// what the warm-up gives over the newest p - 1 values, so no running sum
// carries rounding from bar to bar. `two` holds where p is 2.
template <class S, class T, class M>
inline T short_step(S& s, const T& y, const T& f, const M& two) {
  using numeric::select;
  const T out = f * (s.weight_sum + y);
  const T zero = numeric::splat<T>(0.0);
  const T seed = zero + y;
  s.weight_sum = select(two, seed, zero);
  s.trail_sum = select(two, seed, zero);
  return out;
}

struct IndicatorState {
  std::vector<double> real;  // the last p - 1 inputs, oldest first
  State state;
  double multiplier = 0.0;
  std::uint64_t period = 0;

  // `real` becomes a copy of the last p - 1 values of `series`.
  static IndicatorState make(std::span<const double> series, const State& state, std::uint64_t period,
                             double multiplier);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads window positions up to p - 1 past each bar's oldest
  // value, so `real` must hold exactly p - 1 values and p must be at least 1.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its window's.
  void json_complete();
  // The watch a seed takes from the window (periods below 3 keep no running
  // sum, and watch none).
  window_watch::Watch own_watch() const {
    return period >= 3 ? State::watch_of(real) : window_watch::Watch{0.0, 0};
  }

  ORVIK_JSON_RECORD(IndicatorState, real, state, multiplier, period)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The smallest accepted input length: the period itself.
constexpr std::uint64_t min_data(std::uint64_t period) { return period; }

// Advances `state` over `window` (p - 1 values before the first bar, then one
// per bar), writing one average per bar into `out`. The sums hold the last
// p - 1 values between bars, and are taken afresh from them after a bar
// where the watch says so.
void run(State& state, std::span<const double> window, const Weights& weights, std::span<double> out);

}  // namespace orvik::indicators::trima
