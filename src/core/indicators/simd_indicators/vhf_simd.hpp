#pragma once
// The vertical horizontal filter in lanes: K filter states (the tracker
// pairs of the Donchian lanes plus the running sums) and the kernel both
// drivers share.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fault.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::vhf_simd {

template <std::size_t K>
struct SimdState {
  donchianchannel_simd::Extremes<K> extremes;
  Lanes<K> sum;

  static SimdState gather(road_train::LaneStates<indicators::vhf::State, K> states) {
    return {donchianchannel_simd::Extremes<K>::gather(states),
            road_train::gather<K>(donchianchannel_simd::members(states, &indicators::vhf::State::sum))};
  }

  void write_states(road_train::LaneStates<indicators::vhf::State, K> states) const {
    road_train::scatter<K>(sum, donchianchannel_simd::members(states, &indicators::vhf::State::sum));
    extremes.write_states(states);
  }
};

// One run of a lane group. period[l] is lane l's period p; its input window
// holds p + 1 values before the run, its output window `line` one cell per
// bar.
// The arithmetic is the one-series step's (vhf::advance_sum, vhf::value).
template <std::size_t K>
void advance(const std::array<std::uint64_t, K>& period, road_train::LaneInputs<K> inputs,
             road_train::LaneOutputs<K> outputs, std::size_t line,
             road_train::LaneStates<indicators::vhf::State, K> states) {
  ORVIK_ASSERT(outputs[0].size() > line, "vhf lane without its output line");
  const std::size_t run = outputs[0][line].size();
  Counts<K> b = Counts<K>::zero();
  for (std::size_t l = 0; l < K; ++l) b.set(l, period[l] - 1);
  auto s = SimdState<K>::gather(states);
  for (std::size_t m = 0; m < run; ++m) {
    // Lane l's bar t sits at m + p + 1 of its window, the leaving change at m, m + 1.
    const auto at = [&](std::size_t back) {
      return Lanes<K>::gather([&](std::size_t l) { return inputs[l][0][m + period[l] + 1 - back]; });
    };
    const Lanes<K> x = at(0), prev = at(1);
    const Lanes<K> leaving = Lanes<K>::gather([&](std::size_t l) { return inputs[l][0][m + 1] - inputs[l][0][m]; });
    const auto window = [&](std::size_t l) { return inputs[l][0].subspan(m + 2, period[l]); };
    s.extremes.step(x, x, b, window, window);
    s.sum = indicators::vhf::advance_sum(s.sum, x, prev, leaving);
    const Lanes<K> v = indicators::vhf::value(s.extremes.max_state.extreme, s.extremes.min_state.extreme, s.sum);
    for (std::size_t l = 0; l < K; ++l) outputs[l][line][m] = v[l];
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::vhf_simd
