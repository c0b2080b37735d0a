#pragma once
// K keltnerchannel::State values side by side. The lanes run
// keltnerchannel::Running::step, the one-series step itself (the average true
// range through atr::step), so every lane's values and final state are bit
// for bit those of the one-series calculation, NaN and inverted bars
// included.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::keltnerchannel_simd {

using State = indicators::keltnerchannel::State;

template <std::size_t K>
struct SimdState : indicators::keltnerchannel::Running<Lanes<K>> {
  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() == K, "Keltner channel lane states gathered from other than K states");
    std::array<indicators::atr::State*, K> atr{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      atr[j] = &states[j]->atr_state;
      s.ema.set(j, states[j]->ema);
    }
    const auto a = atr_simd::SimdState<K>::gather(atr);
    s.atr = a.atr;
    s.prev_close = a.prev_close;
    return s;
  }

  // Lane j into states[j]; exactly K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "Keltner channel lane states written to other than K states");
    std::array<indicators::atr::State*, K> atr{};
    for (std::size_t j = 0; j < K; ++j) {
      atr[j] = &states[j]->atr_state;
      states[j]->ema = this->ema[j];
    }
    atr_simd::SimdState<K>{this->atr, this->prev_close}.write_states(atr);
  }
};

}  // namespace orvik::indicators::simd_indicators::keltnerchannel_simd
