#pragma once
// Lane kernels of the averages-pair oscillators (apo, and ppo built on it):
// K states side by side for one run of one lane group, stepped with the
// cores' own `advance` and `value` over Lanes<K>, so every lane rounds
// exactly as the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fault.hpp"
#include "indicators/apo.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::apo_simd {

// One stage's factors per lane, lane j's from `get(j)` (an ema::Multipliers).
template <std::size_t K, class Get>
apo::Stage<Lanes<K>> stage_lanes(Get&& get) {
  return {Lanes<K>::gather([&](std::size_t j) { return get(j).first; }),
          Lanes<K>::gather([&](std::size_t j) { return get(j).second; })};
}

// Lane j's parameters: every lane of a multi-option group brings its own.
template <class P, std::size_t K>
const P& lane_params(road_train::LaneParams<P, K> params, std::size_t j) {
  ORVIK_ASSERT(params[j] != nullptr, "lane without parameters");
  return *params[j];
}

// K pair states (apo::State or ppo::State) side by side.
template <std::size_t K, class S = apo::State>
struct SimdState {
  Lanes<K> short_ema;
  Lanes<K> long_ema;

  explicit SimdState(road_train::LaneStates<S, K> states)
      : short_ema(Lanes<K>::gather([&](std::size_t j) { return states[j]->short_ema; })),
        long_ema(Lanes<K>::gather([&](std::size_t j) { return states[j]->long_ema; })) {}

  void write_states(road_train::LaneStates<S, K> states) const {
    for (std::size_t j = 0; j < K; ++j) {
      states[j]->short_ema = short_ema[j];
      states[j]->long_ema = long_ema[j];
    }
  }
};

// One run of a group: lines [oscillator, short_ema, long_ema] per lane; an
// unselected line's windows are empty and take nothing.
template <std::size_t K, ema_simd::Input In, class Osc>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<apo::PairState<Osc>, K> states, const apo::Factors<Lanes<K>>& f) {
  SimdState<K, apo::PairState<Osc>> s(states);
  ema_simd::lane_loop<K, 3, In>(inputs, outputs, [&](const Lanes<K>& x) {
    apo::advance(s.short_ema, s.long_ema, x, f);
    return std::array<Lanes<K>, 3>{Osc::value(s.short_ema, s.long_ema), s.short_ema, s.long_ema};
  });
  s.write_states(states);
}

// One option set, precomputed once per call: its counts and the factors that
// become its `multipliers`.
struct Params {
  std::uint64_t short_count;
  std::uint64_t long_count;
  apo::Multipliers multipliers;
};

// Over assets: one set of factors for every lane.
template <class Osc>
struct AssetsDriver {
  apo::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<apo::PairState<Osc>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    const apo::Factors<Lanes<K>> f{stage_lanes<K>([&](std::size_t) { return multipliers.first; }),
                                   stage_lanes<K>([&](std::size_t) { return multipliers.second; })};
    run<K, ema_simd::Input::PerLane, Osc>(inputs, outputs, states, f);
  }
};

// Over option sets: each lane its own factors, all reading the one series.
template <class Osc>
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<apo::PairState<Osc>, K> states,
                road_train::LaneParams<Params, K> params) const {
    const apo::Factors<Lanes<K>> f{
        stage_lanes<K>([&](std::size_t j) { return lane_params(params, j).multipliers.first; }),
        stage_lanes<K>([&](std::size_t j) { return lane_params(params, j).multipliers.second; })};
    run<K, ema_simd::Input::Shared, Osc>(inputs, outputs, states, f);
  }
};

}  // namespace orvik::indicators::simd_indicators::apo_simd
