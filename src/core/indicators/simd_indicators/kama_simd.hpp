#pragma once
// The states of K adaptive averages side by side, lane k holding the
// `indicators::kama::State` of the k-th lane of a group, and the kernel of
// both kama drivers. The ratio and its carried path come from the efficiency
// ratio's lane loop (ef_simd.hpp), with the lanes' order of the path; the
// smoothing is the core's template, its two fused multiply-adds lane by lane.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/kama.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::kama_simd {

namespace core = indicators::kama;

template <std::size_t K>
struct SimdState {
  Lanes<K> kama;
  Lanes<K> sum;

  // Lane k from the k-th state; at least K of them.
  static SimdState make(std::span<core::State* const> states) {
    using window_lanes::gather_field;
    return {gather_field<&core::State::kama, K>(states), gather_field<&core::State::sum, K>(states)};
  }

  // Lane k into the k-th state; at least K of them.
  void write_states(std::span<core::State* const> states) const {
    window_lanes::scatter_field<&core::State::kama>(kama, states);
    window_lanes::scatter_field<&core::State::sum>(sum, states);
  }
};

// One lane's constants of the smoothing.
struct Smoothing {
  std::uint64_t period;
  std::pair<double, double> multipliers;  // (fast, slow)
};

// Advances the K lanes of a group over `bars` bars; ratios are written only
// when `want_ef`, and then every lane has an `ef` window as long as the run.
template <std::size_t K>
void advance(road_train::LaneStates<core::State, K> states, road_train::LaneInputs<K> inputs,
             road_train::LaneOutputs<K> outputs, const std::array<Smoothing, K>& lanes, bool want_ef,
             std::size_t bars) {
  std::array<std::uint64_t, K> periods;
  std::array<double*, K> kama_out, ef_out{};
  for (std::size_t j = 0; j < K; ++j) {
    periods[j] = lanes[j].period;
    kama_out[j] = outputs[j][0].data();
    if (want_ef) ef_out[j] = outputs[j][1].data();
  }
  // The span once per call, one rounded subtraction per lane.
  const Lanes<K> slow = Lanes<K>::gather([&](std::size_t j) { return lanes[j].multipliers.second; });
  const Lanes<K> span =
      Lanes<K>::gather([&](std::size_t j) { return lanes[j].multipliers.first; }) - slow;
  SimdState<K> s = SimdState<K>::make(states);
  s.sum = ef_simd::run<K>(window_lanes::windows(inputs, 0), periods, s.sum, bars,
                          [&](std::size_t t, const Lanes<K>& x, const Lanes<K>& ratio) {
                            s.kama = core::smooth(s.kama, ratio, x, span, slow);
                            ef_simd::put(kama_out, t, s.kama);
                            if (want_ef) ef_simd::put(ef_out, t, ratio);
                          });
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::kama_simd
