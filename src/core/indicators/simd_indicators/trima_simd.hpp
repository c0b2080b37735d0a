#pragma once
// The TRIMA lanes: a lane's three running sums and its period's constants,
// and the frame pieces both batch forms share. Every lane goes through the
// core's step templates, so its values are bit for bit those of the
// one-series calculation. The kernel tests nothing: the frame looks at a
// lane's window after each stretch for a value leaving it large beside the
// newest, and such a lane takes its sums afresh where the one-series path
// does (Look, lane_look.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_look.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/trima.hpp"
#include "indicators/window_refresh.hpp"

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
};

// A run of a group. Lane j reads its window (p - 1 values before the run,
// then one per bar) at its own offsets, `weights(j)`. A pair may mix periods
// below 3, whose step restarts the sums, with longer ones: then both steps
// run and each lane keeps its own, the short lane's other taps pointing at its
// newest value so that nothing outside its window is read. The weighted sum
// waits on two additions a bar: two pairs stepped together (ema_simd::walk)
// overlap them.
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
  ema_simd::walk<4, K, Lane>(
      taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
        const auto long_mask = s.count >= decltype(s.count)::splat(3.0);
        if (long_mask.all()) return std::array{core::step(s, x[0], x[1], x[2], x[3], s.multiplier)};
        const auto two_mask = s.count == decltype(s.count)::splat(2.0);
        if (!long_mask.any()) return std::array{core::short_step(s, x[0], s.multiplier, two_mask)};
        auto a = s, b = s;
        const auto full = core::step(a, x[0], x[1], x[2], x[3], s.multiplier);
        const auto restart = core::short_step(b, x[0], s.multiplier, two_mask);
        s.weight_sum = select(long_mask, a.weight_sum, b.weight_sum);
        s.lead_sum = select(long_mask, a.lead_sum, b.lead_sum);
        s.trail_sum = select(long_mask, a.trail_sum, b.trail_sum);
        return std::array{select(long_mask, full, restart)};
      });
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
    return {s.weight_sum, s.lead_sum, s.trail_sum, w.multiplier, static_cast<double>(w.period)};
  }
  static IndicatorState state(const core::Weights& w, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], {s.weight_sum, s.lead_sum, s.trail_sum}, w.period, w.multiplier);
  }
};

// The lanes' look (lane_refresh.hpp, lane_look.hpp).
struct Look {
  using LaneState = Lane<double>;
  // Bar t of a lane over the window in[0][t .. t + p - 1] (lane_refresh.hpp):
  // in[0][t] leaves it where p >= 3, and every value `suspect` tests is an
  // input, and the frame asks it where the inputs are not calm: it scans
  // without that test. A lane of p < 3 keeps no running sum, and nothing
  // leaves it.
  static constexpr bool calm_inputs = true;
  static std::size_t suspect(const LaneState& s, road_train::InList in, std::size_t from, std::size_t to) {
    const auto p = static_cast<std::size_t>(s.count);
    if (p < 3) return to;
    const double* x = in[0].data() + from;
    return from + window_refresh::next_suspect(x, x + (p - 1), to - from);
  }
  static bool leaves(const LaneState& s, road_train::InList in, std::size_t t) {
    const auto p = static_cast<std::size_t>(s.count);
    const std::span<const double> x = in[0];
    return window_refresh::suspect(x[t], x[t + p - 1]) && window_refresh::leaves(x[t], x.subspan(t + 1, p - 1));
  }
  static void refresh(LaneState& s, road_train::InList in, road_train::OutList out, std::size_t t) {
    const core::Weights w = core::Weights::of(static_cast<std::uint64_t>(s.count));
    const core::Stepped b = core::step_or_refresh({s.weight_sum, s.lead_sum, s.trail_sum}, in[0].data() + t,
                                                  {.lead_start = w.lead_start,
                                                   .trail_len = w.trail_len,
                                                   .multiplier = s.multiplier,
                                                   .period = w.period});
    s.weight_sum = b.sums.weight_sum;
    s.lead_sum = b.sums.lead_sum;
    s.trail_sum = b.sums.trail_sum;
    lane_refresh::write(out, t, b.average);
  }
};

// A driver that looks after each stretch.
template <class Inner>
lane_look::Driver<Look, Inner> looked(const Inner& driver) {
  return {driver};
}

}  // namespace orvik::indicators::simd_indicators::trima_simd
