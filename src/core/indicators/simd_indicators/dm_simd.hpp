#pragma once
// The dm lanes (the core's sums and the lane's factor, walked by the
// one-series step dm::Sums::step itself, so every lane's values and final
// state are bit for bit those of the one-series calculation, NaN moves
// included), and the K-wide dm states and lane loop that adxr's ring kernel
// builds on.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/di.hpp"
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::dm_simd {

using State = indicators::dm::State;
using ema_simd::Input;

template <std::size_t K>
struct SimdState : indicators::dm::Sums<Lanes<K>> {
  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer directional movement states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.dmup.set(j, states[j]->dmup);
      s.dmdown.set(j, states[j]->dmdown);
      s.prev_high.set(j, states[j]->prev_high);
      s.prev_low.set(j, states[j]->prev_low);
    }
    return s;
  }

  // Lane j into states[j], lane by lane; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(j < states.size(), "fewer directional movement states than lanes");
      *states[j] = {this->dmup[j], this->dmdown[j], this->prev_high[j], this->prev_low[j]};
    }
  }
};

// Runs `step(bar) -> std::array<Lanes<K>, Lines>` over the run, the length of
// lane 0's first output window; `bar` holds the I input series at that bar,
// each lane's own (PerLane) or lane 0's in every lane (Shared). Line k of
// lane j is written only where that lane's window is not empty.
template <std::size_t K, std::size_t I, std::size_t Lines, Input In, class Step>
void series_loop(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, Step&& step) {
  const std::size_t bars = outputs[0][0].size();
  std::array<std::array<const double*, K>, I> in{};
  std::array<std::array<double*, K>, Lines> out{};
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(inputs[In == Input::Shared ? 0 : j].size() >= I, "lane without its input windows");
    for (std::size_t s = 0; s < I; ++s) in[s][j] = inputs[In == Input::Shared ? 0 : j][s].data();
    for (std::size_t k = 0; k < Lines; ++k) out[k][j] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
  }
  for (std::size_t t = 0; t < bars; ++t) {
    std::array<Lanes<K>, I> bar;
    for (std::size_t s = 0; s < I; ++s) {
      if constexpr (In == Input::Shared) bar[s] = Lanes<K>::splat(in[s][0][t]);
      else bar[s] = Lanes<K>::gather([&](std::size_t j) { return in[s][j][t]; });
    }
    const std::array<Lanes<K>, Lines> v = step(bar);
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t j = 0; j < K; ++j)
        if (out[k][j] != nullptr) out[k][j][t] = v[k][j];
  }
}

// A dm lane: the core's sums and the lane's t.
template <class T>
struct Lane : indicators::dm::Sums<T> {
  T t{};
  auto fields() { return std::tie(this->dmup, this->dmdown, this->prev_high, this->prev_low, t); }
};

inline Lane<double> lane(const State& s, const indicators::di::Multipliers& m) { return {s.sums(), m.first}; }
inline State state(const Lane<double>& l) {
  State s;
  s.store(l);
  return s;
}

// The taps of the family: each lane's [high, low] or [high, low, close] at the run's first bar.
template <std::size_t K, std::size_t I>
lane_walk::TapList<K, I> series_taps(road_train::LaneInputs<K> inputs) {
  return lane_walk::taps_of<K, I>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i].data();
  });
}

// One run of dm: lines [plus_dm, minus_dm].
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  lane_walk::walk<K, Lane>(series_taps<K, 2>(inputs), lane_walk::lines_of<K, 2>(outputs), states,
                           lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
                             s.step(x[0], x[1], s.t);
                             return std::array{s.dmup, s.dmdown};
                           });
}

}  // namespace orvik::indicators::simd_indicators::dm_simd
