#pragma once
// The VWMA lanes: a lane's two running sums, moved by the bar entering and
// the bar `period` before it with the core's step (no fused operation), and
// the frame pieces both batch forms share; every lane's values are bit for
// bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/vwma.hpp"
#include "indicators/window_age.hpp"

namespace orvik::indicators::simd_indicators::vwma_simd {

namespace core = indicators::vwma;

template <class T>
struct Lane {
  T sum{};      // close times volume
  T vol_sum{};  // volume
  T age{};      // bars since the window's newest traded bar
  T window{};   // the period
  T least{};    // the least volume the run met, from 1
  auto fields() { return std::tie(sum, vol_sum, age, window, least); }
};

// Lane j's close and volume windows hold period(j) bars before the run. Only
// a bar without volume ends a window without one, and ordinary data has
// none: the run takes the plain step, keeping the least volume each lane met
// (one instruction a pair of lanes, where a look at the volumes before the
// run cost a pass over them); a run that met a zero is taken again from its
// start, each lane following its window's newest traded bar.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  // Entering close and volume, then leaving close and volume.
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i % 2].data() + (i < 2 ? period(j) : 0);
  });
  const auto lines = lane_walk::lines_of<K, 1>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  window_age::plain_or_exact(
      states, bars,
      [&] {
        lane_walk::walk<K, Lane>(taps, lines, states, bars, [](auto& s, const auto& x) {
          core::move(s, x[0], x[1], x[2], x[3]);
          s.least = window_age::least_of(s.least, x[1]);
          return std::array{core::average(s)};
        });
      },
      [&] {
        lane_walk::walk<K, Lane>(taps, lines, states, bars, [](auto& s, const auto& x) {
          using T = std::remove_cvref_t<decltype(s.age)>;
          core::move(s, x[0], x[1], x[2], x[3]);
          s.age = window_age::next(s.age, x[1] != simd_indicators::splat<T>(0.0));
          return std::array{core::average(s, s.age < s.window)};
        });
      });
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p, .lookback = p, .lengths = {length - p}};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<2>& in, const frames::Lines<1>&) {
    const core::State s = core::State::init_state(in[0], in[1], p);
    return {s.sum, s.vol_sum, static_cast<double>(window_age::newest_nonzero(in[1].data(), p)),
            static_cast<double>(p), 1.0};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<2>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, {s.sum, s.vol_sum});
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::vwma_simd
