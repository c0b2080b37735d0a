#pragma once
// The part of the Hull lane states that both forms share: the two weighted
// windows and the outer running sums of K `indicators::hma::State` records,
// lane k from record k. The two forms differ only in how they hold the rings.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::hma_simd {

template <std::size_t K>
struct Sums {
  wma_simd::SimdState<K> state1;
  wma_simd::SimdState<K> state2;
  Lanes<K> weighted_sumsqrt = Lanes<K>::zero();
  Lanes<K> sumsqrt = Lanes<K>::zero();

  // Exactly K records, only read.
  static Sums gather(std::span<indicators::hma::State* const> states) {
    ORVIK_ASSERT(states.size() == K, "Hull lane state gathered from a number of states other than its lanes");
    std::array<wma::State*, K> full, half;
    Sums s;
    for (std::size_t k = 0; k < K; ++k) {
      full[k] = &states[k]->state1;
      half[k] = &states[k]->state2;
      s.weighted_sumsqrt.set(k, states[k]->weighted_sumsqrt);
      s.sumsqrt.set(k, states[k]->sumsqrt);
    }
    s.state1 = wma_simd::SimdState<K>::make(full);
    s.state2 = wma_simd::SimdState<K>::make(half);
    return s;
  }

  // Lane k into record k; at least K records, any further ones untouched.
  void scatter(std::span<indicators::hma::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer Hull states than lanes to write back");
    std::array<wma::State*, K> full, half;
    for (std::size_t k = 0; k < K; ++k) {
      full[k] = &states[k]->state1;
      half[k] = &states[k]->state2;
      states[k]->weighted_sumsqrt = weighted_sumsqrt[k];
      states[k]->sumsqrt = sumsqrt[k];
    }
    state1.write_states(full);
    state2.write_states(half);
  }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd
