#pragma once
// K forecast-oscillator states side by side: the regression lanes and each
// lane's carried forecast. Lives for one run; the driver is linreg_simd's.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"

namespace orvik::indicators::simd_indicators::fosc_simd {

template <std::size_t K>
struct SimdState {
  linreg_simd::SimdState<K> linreg_state;
  Lanes<K> tsf = Lanes<K>::zero();

  // Lane i from states[i]; at least K of them.
  static SimdState new_mut_ref(std::span<fosc::State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer oscillator states than lanes");
    std::array<linreg::State*, K> sums;
    SimdState s;
    for (std::size_t i = 0; i < K; ++i) {
      sums[i] = &states[i]->linreg_state;
      s.tsf.set(i, states[i]->tsf);
    }
    s.linreg_state = linreg_simd::SimdState<K>::new_mut_ref(sums);
    return s;
  }

  // Every field of lane i into states[i].
  void write_states(std::span<fosc::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer oscillator states than lanes to write back");
    const std::array<linreg::State, K> sums = linreg_state.to_states();
    for (std::size_t i = 0; i < K; ++i) {
      states[i]->linreg_state = sums[i];
      states[i]->tsf = tsf[i];
    }
  }
};

}  // namespace orvik::indicators::simd_indicators::fosc_simd
