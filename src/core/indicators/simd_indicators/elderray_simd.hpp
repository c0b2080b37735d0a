#pragma once
// Elder-ray in lanes: the lane state is the EMA's single stage (the running
// average and its factor pair), and each lane of a group goes through elderray::run, so every
// lane rounds as the one-series calculation. As for the EMA, the lanes share
// nothing and each pays one std::fma per bar, so a run goes lane by lane with
// the average in a register.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"

#include "indicators/elderray.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::elderray_simd {

// One run of a group: inputs [high, low, close] and output lines [bull,
// bear, ema] per lane; each lane's record is the EMA's single stage.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<ema_simd::Stage<double>, K> states) {
  for (std::size_t j = 0; j < K; ++j) {
    const auto& in = inputs[j];
    const auto& out = outputs[j];
    ema_simd::Stage<double>& s = *states[j];
    s.value = elderray::run(s.value, {s.weight, s.carry}, in[0], in[1], in[2], {out[0], out[1], out[2]});
  }
}

// Both frames' lanes start at bar p, each line one cell per bar from there.
inline frames::Layout<3> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
  const std::size_t n = length - p;
  return {.warm_up = p, .lookback = 0, .lengths = {n, n, indicator_types::selected(flags, 0) ? n : 0}};
}

}  // namespace orvik::indicators::simd_indicators::elderray_simd
