#pragma once
// Elder-ray in lanes: the lane record is the EMA's single stage (the running
// average and its factor pair), advanced by elderray::step, the one-series
// bar, so every lane rounds as the one-series calculation. A bar is one
// fused multiply-add: where it is an instruction (fma_chain) a pair of
// lanes shares it; where it is a library call per lane, the lanes go one at
// a time with the average in a register.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"

#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"

namespace orvik::indicators::simd_indicators::elderray_simd {

// One run of a group: inputs [high, low, close] and output lines [bull,
// bear, ema] per lane.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<ema_simd::Stage<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i].data();
  });
  const auto step = [](auto& s, const auto& x) {
    return elderray::step(s.value, x[0], x[1], x[2], s.weight, s.carry);
  };
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  if constexpr (fma_chain::kInstruction)
    fma_chain::flattened([&] { main_lines::walk<2, K, ema_simd::Stage>(taps, lines, states, bars, step); });
  else
    lane_walk::walk_each<K, ema_simd::Stage>(taps, lines, states, bars, step);
}

// Both frames' lanes start at bar p, each line one cell per bar from there.
inline frames::Layout<3> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
  const std::size_t n = length - p;
  return {.warm_up = p, .lookback = 0, .lengths = {n, n, indicator_types::selected(flags, 0) ? n : 0}};
}

}  // namespace orvik::indicators::simd_indicators::elderray_simd
