#pragma once
// MACD lanes: K macd::State values side by side for one run of one lane
// group, stepped with the core's own `step` over Lanes<K>, so every lane
// rounds exactly as the one-series calculation.
#include <array>
#include <cstddef>

#include "indicators/macd.hpp"
#include "indicators/simd_indicators/apo_simd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::macd_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> short_ema;
  Lanes<K> long_ema;
  Lanes<K> signal;

  explicit SimdState(road_train::LaneStates<macd::State, K> states)
      : short_ema(Lanes<K>::gather([&](std::size_t j) { return states[j]->short_ema; })),
        long_ema(Lanes<K>::gather([&](std::size_t j) { return states[j]->long_ema; })),
        signal(Lanes<K>::gather([&](std::size_t j) { return states[j]->signal; })) {}

  void write_states(road_train::LaneStates<macd::State, K> states) const {
    for (std::size_t j = 0; j < K; ++j) *states[j] = {short_ema[j], long_ema[j], signal[j]};
  }
};

// The factors per lane, lane j's from `get(j)` (a macd::Multipliers).
template <std::size_t K, class Get>
macd::Factors<Lanes<K>> factor_lanes(Get&& get) {
  return {{apo_simd::stage_lanes<K>([&](std::size_t j) { return get(j)[0]; }),
           apo_simd::stage_lanes<K>([&](std::size_t j) { return get(j)[1]; })},
          apo_simd::stage_lanes<K>([&](std::size_t j) { return get(j)[2]; })};
}

// One run of a group. The lines come in the engine's order, the signal line
// first because the lanes' run covers exactly its bars (see
// ma_difference_frames.hpp): [signal_line, macd_line, histogram, short_ema,
// long_ema].
template <std::size_t K, ema_simd::Input In>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<macd::State, K> states, const macd::Factors<Lanes<K>>& f) {
  SimdState<K> s(states);
  ema_simd::lane_loop<K, 5, In>(inputs, outputs, [&](const Lanes<K>& x) {
    const std::array<Lanes<K>, 3> v = macd::step(s.short_ema, s.long_ema, s.signal, x, f);
    return std::array<Lanes<K>, 5>{v[1], v[0], v[2], s.short_ema, s.long_ema};
  });
  s.write_states(states);
}

// One option set, precomputed once per call.
struct Params {
  macd::Periods periods;
  macd::Multipliers multipliers;
};

struct AssetsDriver {
  macd::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<macd::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    run<K, ema_simd::Input::PerLane>(inputs, outputs, states,
                                     factor_lanes<K>([&](std::size_t) -> const macd::Multipliers& { return multipliers; }));
  }
};

struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<macd::State, K> states, road_train::LaneParams<Params, K> params) const {
    run<K, ema_simd::Input::Shared>(
        inputs, outputs, states, factor_lanes<K>([&](std::size_t j) -> const macd::Multipliers& {
          return apo_simd::lane_params(params, j).multipliers;
        }));
  }
};

}  // namespace orvik::indicators::simd_indicators::macd_simd
