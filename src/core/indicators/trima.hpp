#pragma once
// Triangular moving average: weights rise by one from the oldest value of the
// window to its middle and fall by one to the newest. Three running sums carry
// the window, so a bar costs a handful of additions whatever the period: the
// weighted sum, the sum of the values whose weight rises when the window moves
// on (the lead part) and the sum of those whose weight falls (the trail part).
// The sums are recomputed from the window only where a value far larger than
// the rest leaves it (window_refresh.hpp); the one-series path, streaming and
// every lane go through the same step templates, so they carry the same
// doubles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_refresh.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::trima {

// The sums of the next window's first p - 1 values, the newest of that window
// not yet included.
struct State {
  double weight_sum = 0.0;  // each value times its weight in the next window
  double lead_sum = 0.0;    // positions lead_start .. p - 2; stays 0 for p <= 3
  double trail_sum = 0.0;   // positions 0 .. trail_len - 1; stays 0 for p = 1

  // The warm-up over the first p - 1 values (fewer if `values` is shorter).
  static State init_state(std::span<const double> values, std::uint64_t period);

  ORVIK_JSON_RECORD(State, weight_sum, lead_sum, trail_sum)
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

// One bar for p >= 3 (on doubles or lanes). `y` enters as the window's newest
// value; `lead_leaving` (position lead_start) leaves the lead part,
// `trail_entering` (position trail_len) joins the trail part and
// `trail_leaving` (position 0) leaves the window.
template <class S, class T>
inline T step(S& s, const T& y, const T& lead_leaving, const T& trail_entering, const T& trail_leaving,
              const T& f) {
  const T sum = s.weight_sum + y;
  const T out = f * sum;
  const T t = s.lead_sum + y;
  s.weight_sum = (t - s.trail_sum) + sum;
  s.lead_sum = t - lead_leaving;
  s.trail_sum = (trail_entering - trail_leaving) + s.trail_sum;
  return out;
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

// The sums after a bar and the bar's average. The sums go in and out by
// value, and the step below is forced inline: a loop whose sums reached a
// call, by reference or as a whole, would keep them in memory on every bar.
struct Stepped {
  State sums;
  double average;
};

// One bar of `step` over the window x[0 .. p - 1] (p >= 3) whose leaving
// value, x[0], may be large beside its window (window_refresh::suspect held):
// the bar's average as `step` gives it, then the sums taken afresh from the
// values they keep, x[1 .. p - 1], as the warm-up takes them, where
// window_refresh decides so, else moved as `step` moves them.
[[gnu::always_inline]] inline Stepped step_or_refresh(State s, const double* x, const Weights& w) {
  const double* y = x + (w.period - 1);
  const std::span<const double> kept(x + 1, w.period - 1);
  if (window_refresh::finite(s.weight_sum, s.lead_sum, s.trail_sum) && window_refresh::leaves(x[0], kept))
    return {State::init_state(kept, w.period), w.multiplier * (s.weight_sum + *y)};
  const double average = step(s, *y, x[w.lead_start], x[w.trail_len], x[0], w.multiplier);
  return {s, average};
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
// per bar), writing one average per bar into `out`.
void run(State& state, std::span<const double> window, const Weights& weights, std::span<double> out);

}  // namespace orvik::indicators::trima
