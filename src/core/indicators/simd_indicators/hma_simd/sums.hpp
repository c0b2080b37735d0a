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

namespace orvik::indicators::simd_indicators::hma_simd {

// The running sums of K weighted windows, lane k from the k-th wma::State.
template <std::size_t K>
struct Window {
  Lanes<K> sum = Lanes<K>::zero();
  Lanes<K> weighted_sum = Lanes<K>::zero();

  static Window make(std::span<wma::State* const, K> states) {
    Window s;
    for (std::size_t k = 0; k < K; ++k) {
      s.sum.set(k, states[k]->sum);
      s.weighted_sum.set(k, states[k]->weighted_sum);
    }
    return s;
  }

  void write_states(std::span<wma::State* const, K> states) const {
    for (std::size_t k = 0; k < K; ++k) {
      states[k]->sum = sum[k];
      states[k]->weighted_sum = weighted_sum[k];
    }
  }
};

template <std::size_t K>
struct Sums {
  Window<K> state1;
  Window<K> state2;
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
    s.state1 = Window<K>::make(full);
    s.state2 = Window<K>::make(half);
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

// One run of K Hull lanes with the lanes' fused rounding: bar t of lane k
// enters newest[k][t] and lets leaving[k][t] leave the full window and
// half[k][t] the half window; `push` stores the K differences in the rings
// and returns each lane's oldest.
template <std::size_t K, class Push>
void advance(Sums<K>& lanes, std::size_t run, const std::array<const double*, K>& newest,
             const std::array<const double*, K>& leaving, const std::array<const double*, K>& half,
             const indicators::hma::Constants<Lanes<K>>& c, Push&& push, const std::array<double*, K>& out) {
  for (std::size_t t = 0; t < run; ++t) {
    const Lanes<K> y = Lanes<K>::gather([&](std::size_t k) { return newest[k][t]; });
    const Lanes<K> y_p = Lanes<K>::gather([&](std::size_t k) { return leaving[k][t]; });
    const Lanes<K> y_p2 = Lanes<K>::gather([&](std::size_t k) { return half[k][t]; });
    const Lanes<K> hull = indicators::hma::hull_step<true>(lanes.state1, lanes.state2, lanes.weighted_sumsqrt,
                                                           lanes.sumsqrt, y, y_p, y_p2, c, push);
    for (std::size_t k = 0; k < K; ++k) out[k][t] = hull[k];
  }
}

}  // namespace orvik::indicators::simd_indicators::hma_simd
