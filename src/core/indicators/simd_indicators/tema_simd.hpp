#pragma once
// K tema::State values side by side (structure of arrays: the ema1, ema2 and
// ema3 lanes), for one run of one lane group: gathered from the group's
// states at its start, scattered back at its end. TRIX's kernels run on the
// same lane state with their own steps.
#include <array>
#include <cstddef>

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/tema.hpp"

namespace orvik::indicators::simd_indicators::tema_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> ema1 = Lanes<K>::zero();
  Lanes<K> ema2 = Lanes<K>::zero();
  Lanes<K> ema3 = Lanes<K>::zero();

  explicit SimdState(road_train::LaneStates<tema::State, K> states) {
    for (std::size_t j = 0; j < K; ++j) {
      ema1.set(j, states[j]->dema_state.ema1);
      ema2.set(j, states[j]->dema_state.ema2);
      ema3.set(j, states[j]->ema3);
    }
  }

  void write_states(road_train::LaneStates<tema::State, K> states) const {
    for (std::size_t j = 0; j < K; ++j) *states[j] = {{ema1[j], ema2[j]}, ema3[j]};
  }

  // One bar of every lane; returns the TEMA lanes and leaves the DEMA lanes in `dema`.
  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& alpha, const Lanes<K>& decay, Lanes<K>& dema) {
    return tema::step(ema1, ema2, ema3, x, alpha, decay, dema);
  }
};

// One run of a group: output lines [tema, dema, ema] per lane.
template <std::size_t K, ema_simd::Input In>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<tema::State, K> states, const Lanes<K>& alpha, const Lanes<K>& decay) {
  SimdState<K> s(states);
  ema_simd::lane_loop<K, 3, In>(inputs, outputs, [&](const Lanes<K>& x) {
    Lanes<K> d = Lanes<K>::zero();
    const Lanes<K> t = s.step(x, alpha, decay, d);
    return std::array<Lanes<K>, 3>{t, d, s.ema1};
  });
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::tema_simd
