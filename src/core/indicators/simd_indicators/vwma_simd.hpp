#pragma once
// The running sums of K volume-weighted windows side by side, lane k holding
// the `indicators::vwma::State` of the k-th lane of a group, and the run of a
// lane group over them. Gathered once before a run and scattered once after
// it; never saved. Every lane goes through the core's step template with no
// fused operation, so its values are bit for bit those of the one-series
// calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/vwma.hpp"

namespace orvik::indicators::simd_indicators::vwma_simd {

namespace core = indicators::vwma;

template <std::size_t K>
struct SimdState {
  Lanes<K> sum;
  Lanes<K> vol_sum;

  // Lane k from the k-th state; at least K of them.
  static SimdState make(std::span<core::State* const> states) {
    using window_lanes::gather_field;
    return {gather_field<&core::State::sum, K>(states), gather_field<&core::State::vol_sum, K>(states)};
  }

  // Lane k into the k-th state; at least K of them.
  void write_states(std::span<core::State* const> states) const {
    window_lanes::scatter_field<&core::State::sum>(sum, states);
    window_lanes::scatter_field<&core::State::vol_sum>(vol_sum, states);
  }
};

// Advances the K lanes of a group over `bars` bars: lane k's close and volume
// windows hold periods[k] bars before the run, then one per bar.
template <std::size_t K>
void advance(std::span<core::State* const> states, road_train::LaneInputs<K> inputs,
             const std::array<std::uint64_t, K>& periods, const std::array<double*, K>& out, std::size_t bars) {
  window_lanes::Streams<K, 4> in{};
  in[2] = window_lanes::windows(inputs, 0);
  in[3] = window_lanes::windows(inputs, 1);
  for (std::size_t k = 0; k < K; ++k) {
    in[0][k] = in[2][k] + periods[k];
    in[1][k] = in[3][k] + periods[k];
  }
  SimdState<K> s = SimdState<K>::make(states);
  window_lanes::run(in, out, bars, [&](const std::array<Lanes<K>, 4>& x) {
    return core::step(s, x[0], x[1], x[2], x[3]);
  });
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::vwma_simd
