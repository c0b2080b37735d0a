#pragma once
// The efficiency ratio in lanes: a lane's carried path, and the taps and
// step Kaufman's adaptive average shares. Lane j's window holds p_j + 1
// values before its run, so lanes with different periods read different
// positions at the same bar. A bar is the one-series step (ef::step), so
// every lane gives the one-series bits, whatever the size of its group.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/ef.hpp"
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::ef_simd {

template <class T>
struct Lane {
  T path{};
  std::uint64_t period = 0;  // not walked: read by the hooks of lane_refresh.hpp alone
  auto fields() { return std::tie(path); }
};

// Bar t of lane j reads its window at p_j + 1 + t (x), p_j + t (its
// predecessor), t + 1 (the value p_j bars back) and t (its predecessor).
template <std::size_t K, class Period>
lane_walk::TapList<K, 4> taps(road_train::LaneInputs<K> inputs, Period&& period) {
  return lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const std::size_t p = period(j);
    const std::size_t at[4] = {p + 1, p, 1, 0};
    return in[0].data() + at[i];
  });
}

// One bar: the path carried to it and its ratio. Nothing is tested here:
// the frame looks at the lane's inputs before a run (lane_refresh.hpp).
template <class T>
inline T advance(T& path, const std::array<T, 4>& x) {
  return ef::step(path, x[0], x[1], x[2], x[3]);
}

template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  lane_walk::walk<K, Lane>(taps<K>(inputs, period), lane_walk::lines_of<K, 1>(outputs), states,
                           lane_walk::run_of<K>(outputs),
                           [](auto& s, const auto& x) { return std::array{advance(s.path, x)}; });
}

// The first bar in [from, to) where the value leaving a lane of `period` p,
// w[t], may be large beside the bar's, w[t + p + 1] (lane_refresh.hpp),
// else to.
inline std::size_t suspect(std::uint64_t p, std::span<const double> w, std::size_t from, std::size_t to) {
  return from + window_refresh::next_suspect(w.data() + from + p + 1, p + 1, to - from);
}

// Whether a lane of `period` p takes its path afresh at bar t of its window
// w, w[t] leaving (lane_refresh.hpp).
inline bool leaves(std::uint64_t p, std::span<const double> w, std::size_t t) {
  return window_refresh::suspect(w[t], w[t + p + 1]) && window_refresh::leaves(w[t], w.subspan(t + 1, p + 1));
}

// Where a lane of a path over its window takes the path afresh, but for the
// bar itself (`refresh`, which ef and kama each take their own way): a lane
// record S holding its `period`.
template <class S>
struct Look {
  static constexpr bool calm_inputs = true;  // the values tested are the inputs
  static std::size_t suspect(const S& s, road_train::InList in, std::size_t from, std::size_t to) {
    return ef_simd::suspect(s.period, in[0], from, to);
  }
  static bool leaves(const S& s, road_train::InList in, std::size_t t) { return ef_simd::leaves(s.period, in[0], t); }
};

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = ef::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs) {
    return adaptive_frames::ratio_layout<1>(p, length, {true});
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<1>& lines) {
    return {.path = ef::init(in[0], p, lines[0]), .period = p};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p, s.path);
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    ef_simd::run<K>(in, out, states, period);
  }
  // Where a lane takes its path afresh (lane_refresh.hpp).
  struct Look : ef_simd::Look<LaneState> {
    static void refresh(LaneState& s, road_train::InList in, road_train::OutList out, std::size_t t) {
      lane_refresh::write(out, t, ef::step_or_refresh(s.path, in[0].data() + t, s.period));
    }
  };
};

}  // namespace orvik::indicators::simd_indicators::ef_simd
