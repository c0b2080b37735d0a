#pragma once
// The adx lanes: each lane runs adx::Sums::step, the one-series step itself
// (over option sets its second half, adx::Sums::smooth, on the bars' shared
// true ranges and moves), so every lane's values and final state are bit for
// bit those of the one-series calculation, NaN and inverted bars included.
// adxr's kernel walks the same lane record.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/adx.hpp"
#include "indicators/simd_indicators/directional_bars.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adx_simd {

using State = indicators::adx::State;

// An adx lane: the core's sums and the lane's factor pair.
template <class T>
struct Lane : indicators::adx::Sums<T> {
  T t{};
  T m1{};
  auto fields() {
    auto& d = this->dx;
    return std::tie(d.dm.dmup, d.dm.dmdown, d.dm.prev_high, d.dm.prev_low, d.atr, d.prev_close, this->adx, t, m1);
  }
};

inline Lane<double> lane(const State& s, const indicators::adx::Multipliers& m) {
  return {s.sums(), m.first, m.second};
}
inline State state(const Lane<double>& l) {
  State s;
  s.store(l);
  return s;
}

template <class T>
inline std::array<T, 4> bar_lines(const indicators::adx::Bar<T>& b) {
  return {b.adx, b.dx, b.atr, b.tr};
}

// One run of a lane group over assets: lines [adx, dx, atr, tr].
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = dm_simd::series_taps<K, 3>(inputs);
  const auto out = lane_walk::lines_of<K, 4>(outputs);
  fma_chain::flattened([&] {
    lane_walk::walk<K, Lane>(taps, out, states, lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
      return bar_lines(s.step(x[0], x[1], x[2], s.t, s.m1));
    });
  });
}

// The same over option sets: each bar's true range and kept moves are taken
// once for the group (directional_bars.hpp); the lanes only smooth them in.
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<Lane<double>, K> states) {
  directional_bars::walk_moves<K, Lane>(
      inputs[0], lane_walk::lines_of<K, 4>(outputs), lane_walk::run_of<K>(outputs), states,
      [](Lane<double>& l) -> indicators::di::Sums<double>& { return l.dx; },
      [](auto& s, const auto& x) { return bar_lines(s.smooth(x[0], x[1], x[2], s.t, s.m1)); });
}

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::adx_simd
