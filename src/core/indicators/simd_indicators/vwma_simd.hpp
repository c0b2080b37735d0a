#pragma once
// The VWMA lanes: a lane's two running sums, moved by the bar entering and
// the bar `period` before it with the core's step (no fused operation), and
// the frame pieces both batch forms share; every lane's values are bit for
// bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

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
  T traded{};   // the window's bars with a nonzero volume
  auto fields() { return std::tie(sum, vol_sum, traded); }
};

// Lane j's close and volume windows hold period(j) bars before the run.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  // Entering close and volume, then leaving close and volume.
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i % 2].data() + (i < 2 ? period(j) : 0);
  });
  lane_walk::walk<K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs),
                           [](auto& s, const auto& x) { return std::array{core::step(s, x[0], x[1], x[2], x[3])}; });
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
    return {s.sum, s.vol_sum, window_age::nonzero_values(in[1].data(), p)};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<2>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, {s.sum, s.vol_sum});
  }
};

}  // namespace orvik::indicators::simd_indicators::vwma_simd
