#pragma once
// K dm::State values side by side, the lane loop the directional family
// shares, and the lane kernel of dm. Each lane runs dm::Sums::step, the
// one-series step itself, so every lane's values and final state are bit for
// bit those of the one-series calculation, NaN moves included.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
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

// One run of dm: lines [plus_dm, minus_dm], each lane carried by its own t.
template <std::size_t K, Input In>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         const Lanes<K>& t) {
  SimdState<K> s = SimdState<K>::gather(states);
  series_loop<K, 2, 2, In>(inputs, outputs, [&](const std::array<Lanes<K>, 2>& bar) {
    s.step(bar[0], bar[1], t);
    return std::array<Lanes<K>, 2>{s.dmup, s.dmdown};
  });
  s.write_states(states);
}

// Over assets: one t for every lane.
struct AssetsDriver {
  double multiplier;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    run<K, Input::PerLane>(inputs, outputs, states, Lanes<K>::splat(multiplier));
  }
};

// Over option sets: each lane's t is the first of its factor pair.
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<ema_simd::Params, K> params) const {
    run<K, Input::Shared>(inputs, outputs, states, ema_simd::multiplier_lanes(params).first);
  }
};

}  // namespace orvik::indicators::simd_indicators::dm_simd
