#pragma once
// The efficiency ratio in lanes: a lane's carried path, and the taps and
// step Kaufman's adaptive average shares. Lane j's window holds p_j + 1
// values before its run, so lanes with different periods read different
// positions at the same bar. A bar is the one-series step (ef::step), and a
// lane takes its path afresh where the one-series path is (ef::afresh, at
// the bars its watch names: window_watch.hpp), so every lane gives the
// one-series bits, whatever the size of its group.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/change_watch.hpp"
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::ef_simd {

template <class T>
struct Lane {
  T path{};
  auto fields() { return std::tie(path); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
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

// One bar: the path carried to it and its ratio.
template <class T>
inline T advance(T& path, const std::array<T, 4>& x) {
  return ef::step(path, x[0], x[1], x[2], x[3]);
}

// What the watched walk (lane_walk::watched) needs of a lane record R with
// its `period`, over the taps above: the change the bar brings in, and the
// window. ef and kama each add their own `refresh`, both through ef::afresh
// for the path and the ratio.
template <template <class> class R>
struct Watched {
  static constexpr std::array<std::size_t, 2> reads{0, 1};  // the taps magnitude reads
  template <class T>
  static T magnitude(const std::array<const double*, 4>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return change_watch::magnitude(at[0][t], at[1][t]);
    else return change_watch::magnitude(T::load(at[0] + t), T::load(at[1] + t));
  }
  static std::uint64_t span(const R<double>& s) { return s.period; }
};

struct Path : Watched<Lane> {
  // Over one lane (double, pointer taps) or a pair of lanes alike `like`.
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R&, const At& at, const Like& like) {
    return std::array{ef::afresh(after.path, at[3], like.period)};
  }
};
inline constexpr auto lane_step = [](auto& s, const auto& x) { return std::array{advance(s.path, x)}; };

template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  lane_walk::watched<Path, K, Lane>(taps<K>(inputs, period), lane_walk::lines_of<K, 1>(outputs), states,
                                    lane_walk::run_of<K>(outputs), lane_step);
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = ef::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs) {
    return adaptive_frames::ratio_layout<1>(p, length, {true});
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<1>& lines) {
    return {.path = ef::init(in[0], p, lines[0]), .period = p, .watch = ef::seeded_watch(in[0].data(), p)};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p, s.path, s.watch);
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    ef_simd::run<K>(in, out, states, period);
  }
};

}  // namespace orvik::indicators::simd_indicators::ef_simd
