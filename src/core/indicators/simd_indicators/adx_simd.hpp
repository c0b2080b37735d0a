#pragma once
// The adx lanes: each lane runs adx::Sums::step, the one-series step itself,
// so every lane's values and final state are bit for bit those of the
// one-series calculation, NaN and inverted bars included. Also K adx states
// side by side, which adxr's ring kernel steps.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/adx.hpp"
#include "indicators/simd_indicators/di_simd.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adx_simd {

using State = indicators::adx::State;

template <std::size_t K>
struct SimdState : indicators::adx::Sums<Lanes<K>> {
  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer average directional index states than lanes");
    std::array<indicators::di::State*, K> dx{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      dx[j] = &states[j]->dx_state;
      s.adx.set(j, states[j]->adx);
    }
    s.dx = di_simd::SimdState<K>::gather(dx);
    return s;
  }

  // Lane j into states[j]; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer average directional index states than lanes");
    std::array<indicators::di::State*, K> dx{};
    for (std::size_t j = 0; j < K; ++j) {
      states[j]->adx = this->adx[j];
      dx[j] = &states[j]->dx_state;
    }
    di_simd::SimdState<K>{this->dx}.write_states(dx);
  }

  // One bar of every lane as the lines [adx, dx, atr, tr].
  std::array<Lanes<K>, 4> lines(const std::array<Lanes<K>, 3>& bar, const Lanes<K>& t, const Lanes<K>& m1) {
    const auto b = this->step(bar[0], bar[1], bar[2], t, m1);
    return {b.adx, b.dx, b.atr, b.tr};
  }
};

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

// One run of a lane group: lines [adx, dx, atr, tr].
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  lane_walk::walk<K, Lane>(dm_simd::series_taps<K, 3>(inputs), lane_walk::lines_of<K, 4>(outputs), states,
                           lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
                             const auto b = s.step(x[0], x[1], x[2], s.t, s.m1);
                             return std::array{b.adx, b.dx, b.atr, b.tr};
                           });
}

}  // namespace orvik::indicators::simd_indicators::adx_simd
