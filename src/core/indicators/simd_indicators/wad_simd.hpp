#pragma once
// The Williams accumulation/distribution lanes. A lane's state is the
// one-series IndicatorState itself (previous close, running total): a run
// gathers its group's into two lane vectors, walks them bar by bar with the
// one-series step (wad::walk, the one-series loop's own, on Lanes<K>) and
// scatters them back, so every lane gives the one-series bits.
#include <array>
#include <cstddef>

#include "fault.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/wad.hpp"

namespace orvik::indicators::simd_indicators::wad_simd {

enum Input : std::size_t { kHigh, kLow, kClose };

// Taps: high, low, close, no lookback. Line: wad.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<wad::IndicatorState, K> states) {
  ORVIK_ASSERT(!inputs[0].empty(), "wad lane without input series");
  std::array<wad::Track, K> tracks;
  for (std::size_t j = 0; j < K; ++j)
    tracks[j] = {inputs[j][kHigh].data(), inputs[j][kLow].data(), inputs[j][kClose].data(), outputs[j][0].data(),
                 states[j]};
  wad::walk<K>(tracks, 0, inputs[0][kHigh].size());
}

}  // namespace orvik::indicators::simd_indicators::wad_simd
