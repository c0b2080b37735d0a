#pragma once
// K supertrend::State values side by side, the trend as a lane mask so that
// the bar step chooses between the bands with blends. The lanes run
// supertrend::Running::step, the one-series step itself (the average true
// range through atr::step), so every lane's values and final state are bit
// for bit those of the one-series calculation, NaN and inverted bars
// included.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/supertrend.hpp"

namespace orvik::indicators::simd_indicators::supertrend_simd {

using State = indicators::supertrend::State;

template <std::size_t K>
struct SimdState : indicators::supertrend::Running<Lanes<K>, Mask<K>> {
  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() == K, "SuperTrend lane states gathered from other than K states");
    std::array<indicators::atr::State*, K> atr{};
    Lanes<K> up = Lanes<K>::zero();
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      atr[j] = &states[j]->atr_state;
      s.prev_st.set(j, states[j]->prev_st);
      s.prev_ub.set(j, states[j]->prev_ub);
      s.prev_lb.set(j, states[j]->prev_lb);
      up.set(j, states[j]->trend ? 1.0 : 0.0);
    }
    const auto a = atr_simd::SimdState<K>::gather(atr);
    s.atr = a.atr;
    s.prev_close = a.prev_close;
    s.trend = up != Lanes<K>::zero();
    return s;
  }

  // Lane j into states[j]; exactly K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "SuperTrend lane states written to other than K states");
    std::array<indicators::atr::State*, K> atr{};
    for (std::size_t j = 0; j < K; ++j) {
      atr[j] = &states[j]->atr_state;
      states[j]->prev_st = this->prev_st[j];
      states[j]->prev_ub = this->prev_ub[j];
      states[j]->prev_lb = this->prev_lb[j];
      states[j]->trend = this->trend.lane(j);
    }
    atr_simd::SimdState<K>{this->atr, this->prev_close}.write_states(atr);
  }
};

}  // namespace orvik::indicators::simd_indicators::supertrend_simd
