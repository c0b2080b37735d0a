#pragma once
// K dema::State values side by side (structure of arrays), for one run of one
// lane group: gathered from the group's states at its start, scattered back
// at its end.
#include <array>
#include <cstddef>

#include "indicators/dema.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::dema_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> ema1 = Lanes<K>::zero();
  Lanes<K> ema2 = Lanes<K>::zero();

  explicit SimdState(road_train::LaneStates<dema::State, K> states) {
    for (std::size_t j = 0; j < K; ++j) {
      ema1.set(j, states[j]->ema1);
      ema2.set(j, states[j]->ema2);
    }
  }

  void write_states(road_train::LaneStates<dema::State, K> states) const {
    for (std::size_t j = 0; j < K; ++j) *states[j] = {ema1[j], ema2[j]};
  }

  // One bar of every lane; returns the DEMA lanes.
  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& alpha, const Lanes<K>& decay) {
    return dema::step(ema1, ema2, x, alpha, decay);
  }
};

// One run of a group: output lines [dema, ema] per lane.
template <std::size_t K, ema_simd::Input In>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<dema::State, K> states, const Lanes<K>& alpha, const Lanes<K>& decay) {
  SimdState<K> s(states);
  ema_simd::lane_loop<K, 2, In>(inputs, outputs, [&](const Lanes<K>& x) {
    const Lanes<K> d = s.step(x, alpha, decay);
    return std::array<Lanes<K>, 2>{d, s.ema1};
  });
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::dema_simd
