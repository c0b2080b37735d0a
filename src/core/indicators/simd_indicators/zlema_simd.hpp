#pragma once
// The states of K zero-lag averages side by side, lane k holding the
// `indicators::zlema::State` of the k-th lane of a group, and the run of a
// lane group over them. Gathered once before a run; only the average changes,
// so only it is written back. The core's step template serves the lanes too:
// its subtraction, addition and product go two lanes per operation, its
// fused multiply-add lane by lane through std::fma, so every lane's values
// are bit for bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/zlema.hpp"

namespace orvik::indicators::simd_indicators::zlema_simd {

namespace core = indicators::zlema;

template <std::size_t K>
struct SimdState {
  Lanes<K> zlema;
  Lanes<K> per;
  Lanes<K> multiplier;

  // Lane k from the k-th state; at least K of them.
  static SimdState make(std::span<core::State* const> states) {
    using window_lanes::gather_field;
    return {gather_field<&core::State::zlema, K>(states), gather_field<&core::State::per, K>(states),
            gather_field<&core::State::multiplier, K>(states)};
  }

  // The averages of lane k into the k-th state; at least K of them.
  void write_states(std::span<core::State* const> states) const {
    window_lanes::scatter_field<&core::State::zlema>(zlema, states);
  }
};

// Advances the K lanes of a group over `bars` bars: lane k's window holds
// lookbacks[k] values before the run, then one per bar.
template <std::size_t K>
void advance(std::span<core::State* const> states, road_train::LaneInputs<K> inputs,
             const std::array<std::uint64_t, K>& lookbacks, const std::array<double*, K>& out, std::size_t bars) {
  window_lanes::Streams<K, 2> in{};
  in[1] = window_lanes::windows(inputs, 0);
  for (std::size_t k = 0; k < K; ++k) in[0][k] = in[1][k] + lookbacks[k];
  SimdState<K> s = SimdState<K>::make(states);
  window_lanes::run(in, out, bars, [&](const std::array<Lanes<K>, 2>& x) { return core::step(s, x[0], x[1]); });
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::zlema_simd
