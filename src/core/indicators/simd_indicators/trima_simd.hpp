#pragma once
// The TRIMA lanes: a lane's three running sums and its period's constants,
// and the frame pieces both batch forms share. Every lane goes through the
// core's step templates, so its values are bit for bit those of the
// one-series calculation, and takes its sums afresh where the one-series path
// does (window_watch.hpp, lane_walk::watched).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/trima.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::trima_simd {

namespace core = indicators::trima;

template <class T>
struct Lane {
  T weight_sum{};
  T lead_sum{};
  T trail_sum{};
  T multiplier{};
  T count{};  // the period as a number: the step's choice, and the frame's window
  auto fields() { return std::tie(weight_sum, lead_sum, trail_sum, multiplier, count); }
  window_watch::Watch watch;
};

// The lane record over K lanes at once, in both batch forms.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

// What the watched walk needs of a lane (lane_walk::watched): its taps are the
// newest value (which the sums take in), the lead and trail ends and the
// oldest value. A lane of p < 3 keeps no running sum: its step restarts the
// sums every bar, and taking them afresh changes nothing. The refresh serves
// one lane over double and a pair of lanes of one period, the period from a
// lane's own record (`like`).
struct Watched {
  static constexpr std::size_t values = 0;  // the sums take in the first tap's values
  static std::uint64_t span(const Lane<double>& s) { return static_cast<std::uint64_t>(s.count) - 1; }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R& before, const At& at, const Like& like) {
    using T = std::remove_cvref_t<decltype(s.count)>;
    const auto p = static_cast<std::uint64_t>(like.count);
    if (p >= 3) {
      const core::Sums<T> k = core::sums_over(at[3] + 1, p - 1, p);
      s.weight_sum = k.weight_sum;
      s.lead_sum = k.lead_sum;
      s.trail_sum = k.trail_sum;
    }
    // The bar's average as either step gives it, from the sums before it.
    return std::array<T, 1>{before.multiplier * (before.weight_sum + at[0][0])};
  }
};

// A lane's bar with its sums kept; and for a run whose lanes may restart
// theirs (a period below 3), each lane's own.
inline constexpr auto full_step = [](auto& s, const auto& x) {
  return std::array{core::step(s, x[0], x[1], x[2], x[3], s.multiplier)};
};
inline constexpr auto mixed_step = [](auto& s, const auto& x) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s.count)>, double>) {
    if (s.count >= 3.0) return full_step(s, x);
    return std::array{core::short_step(s, x[0], s.multiplier, s.count == 2.0)};
  } else {
    const auto long_mask = s.count >= decltype(s.count)::splat(3.0);
    if (long_mask.all()) return full_step(s, x);
    const auto two_mask = s.count == decltype(s.count)::splat(2.0);
    if (!long_mask.any()) return std::array{core::short_step(s, x[0], s.multiplier, two_mask)};
    auto a = s, b = s;
    const auto kept = core::step(a, x[0], x[1], x[2], x[3], s.multiplier);
    const auto restart = core::short_step(b, x[0], s.multiplier, two_mask);
    s.weight_sum = select(long_mask, a.weight_sum, b.weight_sum);
    s.lead_sum = select(long_mask, a.lead_sum, b.lead_sum);
    s.trail_sum = select(long_mask, a.trail_sum, b.trail_sum);
    return std::array{select(long_mask, kept, restart)};
  }
};

// A lane of p < 3 over a run alone: short_step at its first bar, from the
// sums it came with, and after it what short_step gives from the sums it
// restarted, which hold nothing but the bar before (p = 2) or nothing (p =
// 1); a loop without a carried sum, which vectorizes. Such a lane keeps no
// running sum and so no watch (its state's is {0, 0}): there is nothing to
// decide, where the watched walk decided every bar.
inline void short_lane(Lane<double>& s, const double* y, double* out, std::size_t run) {
  if (run == 0) return;
  const bool two = s.count == 2.0;
  const double f = s.multiplier;
  out[0] = core::short_step(s, y[0], f, two);
  using L = numeric::Lanes<4>;
  const L zero = L::splat(0.0), fs = L::splat(f);
  std::size_t t = 1;
  if (two) {
    for (; t + 4 <= run; t += 4) (fs * ((zero + L::load(y + t - 1)) + L::load(y + t))).store(out + t);
    for (; t < run; ++t) out[t] = f * ((0.0 + y[t - 1]) + y[t]);
    s.weight_sum = 0.0 + y[run - 1];
    s.trail_sum = s.weight_sum;
  } else {
    for (; t + 4 <= run; t += 4) (fs * (zero + L::load(y + t))).store(out + t);
    for (; t < run; ++t) out[t] = f * (0.0 + y[t]);
  }
}

// A run of a group. Lane j reads its window (p - 1 values before the run,
// then one per bar) at its own offsets, `weights(j)`. A pair may mix periods
// below 3, whose step restarts the sums, with longer ones: then both steps
// run and each lane keeps its own, the short lane's other taps pointing at its
// newest value so that nothing outside its window is read.
template <std::size_t K, class WeightsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, WeightsOf&& weights) {
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const core::Weights& w = weights(j);
    const double* x = in[0].data();
    const double* y = x + (w.period - 1);
    if (w.period < 3) return y;
    const double* at[4] = {y, x + w.lead_start, x + w.trail_len, x};  // newest, lead and trail ends, oldest
    return at[i];
  });
  const auto walk = [&](auto&& step) {
    lane_walk::watched<Watched, K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states,
                                         lane_walk::run_of<K>(outputs), step);
  };
  // Where every lane keeps its sums, the run takes the full step alone: a
  // choice made bar by bar leaves the loop's sums in memory for the other
  // branches, each bar storing and loading them.
  bool every_full = true, every_short = true;
  for (std::size_t j = 0; j < K; ++j) {
    every_full = every_full && weights(j).period >= 3;
    every_short = every_short && weights(j).period < 3;
  }
  if (every_full) return walk(full_step);
  if (every_short) {
    const std::size_t run = lane_walk::run_of<K>(outputs);
    for (std::size_t j = 0; j < K; ++j) short_lane(*states[j], taps[j][0], outputs[j][0].data(), run);
    return;
  }
  walk(mixed_step);
}

// What the two frames share once a lane's weights are known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const core::Weights& w, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = w.period - 1, .lookback = w.period - 1, .lengths = {length - w.period + 1}};
  }
  static LaneState seed(const core::Weights& w, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    const core::State s = core::State::init_state(in[0], w.period);
    return {s.weight_sum, s.lead_sum, s.trail_sum, w.multiplier, static_cast<double>(w.period), s.watch};
  }
  static IndicatorState state(const core::Weights& w, const indicator_types::Inputs<1>& in, LaneState&& s) {
    // A lane of p < 3 keeps the watch of no sum, as the one-series path does.
    const window_watch::Watch watch = w.period >= 3 ? s.watch : window_watch::Watch{0.0, 0};
    return IndicatorState::make(in[0], {s.weight_sum, s.lead_sum, s.trail_sum, watch}, w.period, w.multiplier);
  }
};

}  // namespace orvik::indicators::simd_indicators::trima_simd
