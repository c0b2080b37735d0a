#pragma once
// The running sums of K weighted windows side by side, lane k holding the
// `indicators::wma::State` of the k-th window of a lane group. The lane
// operations are the one-series operations in the same order, so every lane
// carries exactly the doubles the one-series calculation carries. Lives for
// one seed or one run only; never saved.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/wma.hpp"

namespace orvik::indicators::simd_indicators::wma_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> sum = Lanes<K>::zero();
  Lanes<K> weighted_sum = Lanes<K>::zero();

  // Lane k from the k-th state.
  static SimdState make(std::span<wma::State* const, K> states) {
    SimdState s;
    for (std::size_t k = 0; k < K; ++k) {
      s.sum.set(k, states[k]->sum);
      s.weighted_sum.set(k, states[k]->weighted_sum);
    }
    return s;
  }

  // Lane k into the k-th destination; at least K of them.
  void write_states(std::span<wma::State* const> destinations) const {
    ORVIK_ASSERT(destinations.size() >= K, "fewer WMA states than lanes to write back");
    for (std::size_t k = 0; k < K; ++k) {
      destinations[k]->sum = sum[k];
      destinations[k]->weighted_sum = weighted_sum[k];
    }
  }

  // All K seeds in one pass: lane i over the first n values of series i, with
  // the additions and weights of wma::State::init_state. Each series holds at
  // least n values (the frame has checked the lengths).
  static SimdState init_state(std::span<const std::span<const double>, K> series, std::uint64_t n) {
    SimdState s;
    for (std::uint64_t j = 0; j < n; ++j) {
      const double weight = static_cast<double>(j) + 1.0;
      const Lanes<K> v = Lanes<K>::gather([&](std::size_t i) { return series[i][j]; });
      s.sum = s.sum + v;
      s.weighted_sum = s.weighted_sum + v * weight;
    }
    return s;
  }
};

// One run of K weighted windows: bar t of lane k enters newest[k][t] and lets
// leaving[k][t] go, writing the average to wma[k][t] and, when `sma` is given,
// the mean to sma[k][t]. The multipliers are per lane (one period per lane in
// the multi-option form, the same in every lane in the multi-asset form).
template <std::size_t K>
void advance(SimdState<K>& s, std::size_t run, const std::array<const double*, K>& newest,
             const std::array<const double*, K>& leaving, const Lanes<K>& inv, const Lanes<K>& divisor,
             const Lanes<K>& weight, const std::array<double*, K>& wma, const std::array<double*, K>* sma) {
  for (std::size_t t = 0; t < run; ++t) {
    const Lanes<K> y = Lanes<K>::gather([&](std::size_t k) { return newest[k][t]; });
    const Lanes<K> x = Lanes<K>::gather([&](std::size_t k) { return leaving[k][t]; });
    const Lanes<K> average = wma::cycle_wma(s, y, x, divisor, weight);
    for (std::size_t k = 0; k < K; ++k) wma[k][t] = average[k];
    if (sma != nullptr) {
      const Lanes<K> mean = inv * s.sum;
      for (std::size_t k = 0; k < K; ++k) (*sma)[k][t] = mean[k];
    }
  }
}

}  // namespace orvik::indicators::simd_indicators::wma_simd
