#pragma once
// K atr::State values side by side, and the lane kernels of atr and natr.
// Each lane runs atr::step, the one-series step itself, so every lane's
// values and final state are bit for bit those of the one-series calculation,
// NaN and inverted bars included. The indicators that embed atr::State gather
// and scatter their member through SimdState.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/atr.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::atr_simd {

using State = indicators::atr::State;

template <std::size_t K>
struct SimdState {
  Lanes<K> atr = Lanes<K>::zero();
  Lanes<K> prev_close = Lanes<K>::zero();

  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer average-true-range states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.atr.set(j, states[j]->atr);
      s.prev_close.set(j, states[j]->prev_close);
    }
    return s;
  }

  // Lane j into states[j], lane by lane; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(j < states.size(), "fewer average-true-range states than lanes");
      *states[j] = {atr[j], prev_close[j]};
    }
  }

  // One bar of every lane; returns the lanes' true ranges.
  Lanes<K> step(const Lanes<K>& high, const Lanes<K>& low, const Lanes<K>& close, const Lanes<K>& t,
                const Lanes<K>& a) {
    return indicators::atr::step(atr, prev_close, high, low, close, t, a);
  }
};

// What a run writes per lane: [atr, tr] for atr, [natr, atr, tr] for natr.
enum class Lines { Atr, Natr };

// One run of a lane group over lane 0's first output window. Lane j reads
// its own high, low and close (PerLane) or lane 0's (Shared: all option sets
// stand at the same bar of the one series); its lines are written where its
// windows are not empty (an unselected line is empty in every lane). The
// lanes never interact, so the run is walked once per 128-bit pair of lanes:
// each pair builds its vectors from two loads per series and bar, where
// stepping all K lanes together would rebuild K-wide vectors from K
// scattered loads every bar (the SMA kernels measured the difference).
template <std::size_t K, ema_simd::Input In, Lines L>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const Lanes<K>& t, const Lanes<K>& a) {
  constexpr std::size_t G = K == 1 ? 1 : 2;
  constexpr std::size_t kLines = L == Lines::Atr ? 2 : 3;
  const std::size_t bars = outputs[0][0].size();
  SimdState<K> lanes = SimdState<K>::gather(states);
  for (std::size_t pair = 0; pair < Lanes<K>::P; ++pair) {
    std::array<std::array<const double*, G>, 3> in{};
    std::array<std::array<double*, G>, kLines> out{};
    for (std::size_t g = 0; g < G; ++g) {
      const std::size_t j = G * pair + g;
      for (std::size_t s = 0; s < 3; ++s) in[s][g] = inputs[In == ema_simd::Input::Shared ? 0 : j][s].data();
      for (std::size_t k = 0; k < kLines; ++k) out[k][g] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
    }
    auto bar = [&](std::size_t s, std::size_t i) {
      Lanes<G> v;
      if constexpr (G == 1) v.p[0] = v2d{in[s][0][i], 0.0};
      else if constexpr (In == ema_simd::Input::Shared) v.p[0] = v2d{in[s][0][i], in[s][0][i]};
      else v.p[0] = v2d{in[s][0][i], in[s][1][i]};
      return v;
    };
    auto lane_pair = [&](const Lanes<K>& v) {
      Lanes<G> r;
      r.p[0] = v.p[pair];
      return r;
    };
    SimdState<G> p;
    p.atr = lane_pair(lanes.atr);
    p.prev_close = lane_pair(lanes.prev_close);
    const Lanes<G> tp = lane_pair(t), ap = lane_pair(a);
    for (std::size_t i = 0; i < bars; ++i) {
      const Lanes<G> close = bar(2, i);
      const Lanes<G> tr = p.step(bar(0, i), bar(1, i), close, tp, ap);
      std::array<Lanes<G>, kLines> v;
      if constexpr (L == Lines::Atr) v = {p.atr, tr};
      else v = {indicators::natr::normalise(p.atr, close), p.atr, tr};
      for (std::size_t k = 0; k < kLines; ++k)
        for (std::size_t g = 0; g < G; ++g)
          if (out[k][g] != nullptr) out[k][g][i] = v[k].p[0][g];
    }
    lanes.atr.p[pair] = p.atr.p[0];
    lanes.prev_close.p[pair] = p.prev_close.p[0];
  }
  lanes.write_states(states);
}

// Over assets: one factor pair for every lane.
template <Lines L>
struct AssetsDriver {
  indicators::atr::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    run<K, ema_simd::Input::PerLane, L>(inputs, outputs, states, Lanes<K>::splat(multipliers.first),
                                        Lanes<K>::splat(multipliers.second));
  }
};

// Over option sets: each lane's factor pair comes with its parameters.
template <Lines L>
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<ema_simd::Params, K> params) const {
    const auto [t, a] = ema_simd::multiplier_lanes(params);
    run<K, ema_simd::Input::Shared, L>(inputs, outputs, states, t, a);
  }
};

}  // namespace orvik::indicators::simd_indicators::atr_simd
