#pragma once
// The SMA lanes: a running sum per lane, moved by the value entering and the
// value `period` bars before it, with the one-series step, and taken afresh
// where the one-series sum is (window_watch.hpp), so every lane's values are
// bit for bit those of the one-series calculation.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/four_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::sma_simd {

template <class T>
struct Lane {
  T sum{};
  T multiplier{};  // 1 / period
  auto fields() { return std::tie(sum, multiplier); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// What the watched walk needs of a lane (lane_walk::watched) whose record
// holds the sma's `sum`, `multiplier`, `period` and `watch`, and whose first
// two taps are the value entering and the value leaving: the sum taken
// afresh as the seed adds it, and the bar's lines from its mean by
// `Lines::of(record, taps, mean)`.
template <class Lines>
struct WatchedSum {
  static constexpr std::size_t values = 0;  // the windows take in tap 0's values
  static constexpr bool refresh_is_whole = true;  // a step moves the sum alone
  static constexpr bool over_bars = true;         // nor does a refresh read another bar
  template <class R>
  static std::uint64_t span(const R& s) {
    return s.period;
  }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R&, const At& at, const Like& like) {
    s.sum = indicators::sma::sum_of(at[1] + 1, like.period);
    return Lines::of(s, at, s.multiplier * s.sum);
  }
};

// The sma's one line: the mean.
struct Mean {
  template <class R, class At, class T>
  static std::array<T, 1> of(const R&, const At&, const T& mean) {
    return {mean};
  }
};
// A lane whose window of three or fewer values is summed afresh at every bar
// runs alone through the one-series loop, which sums four such bars to an
// operation, where the lanes' walk took them a lane and a bar at a time and
// cost more than the one-series calls. `cold`: no lane before it read its
// series (lane_walk::detail::reads_first).
struct Watched : WatchedSum<Mean> {
  static void alone(Lane<double>& s, const std::array<const double*, 2>& at, const std::array<double*, 1>& lines,
                    std::size_t run, bool cold) {
    s.sum = indicators::sma::run({at[1], run + s.period}, s.period, s.sum, s.multiplier, {lines[0], run}, s.watch,
                                 cold);
  }
};

// A lane's bar: the sum moved by the value entering and the value leaving.
// At namespace scope, not in `run`, like every watched walk's step: one type
// for every lane count, so the walks instantiated for it compile once.
inline constexpr auto lane_step = [](auto& s, const auto& x) {
  return std::array{indicators::sma::step(s.sum, x[0], x[1], s.multiplier)};
};

// Lane j's input windows hold period(j) values before its run.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);  // entering, leaving
  });
  four_lanes::watched<Watched, K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states,
                                        lane_walk::run_of<K>(outputs), lane_step);
}

// What the shared frames use (period_window_frames.hpp).
struct Frames {
  static constexpr std::size_t outputs = 1;
  template <class T>
  using Lane = sma_simd::Lane<T>;
  using IndicatorState = indicators::sma::IndicatorState;
  static Lane<double> seed(const indicator_types::Inputs<1>& in, std::uint64_t p) {
    return {indicators::sma::seed_sum(in[0], p), 1.0 / static_cast<double>(p), p,
            indicators::sma::seeded_watch(in[0].first(p))};
  }
  static IndicatorState state(const indicator_types::Inputs<1>& in, std::uint64_t p, Lane<double>&& s) {
    return IndicatorState::make(in[0], p, s.sum, s.multiplier, s.watch);
  }
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    sma_simd::run<K>(in, out, states, period);
  }
};

}  // namespace orvik::indicators::simd_indicators::sma_simd
