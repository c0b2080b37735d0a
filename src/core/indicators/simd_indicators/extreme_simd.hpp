#pragma once
// The lanes of max and min: one rolling-extreme tracker per lane, its
// extremes as rows of extreme_rows.hpp.
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_simd {

// One run of max or min: lane j's windows are `span(j)` values long (its
// input windows hold span(j) - 1 values before the run), its extremes
// written straight into its line as rows (extreme_rows.hpp). Lane j's
// windows holding a NaN are rescanned as the one-series calculation rescans
// them (rolling_extreme::kScans).
template <class Policy, std::size_t K, class Span>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<extreme_lanes::Track<double>, K> states, Span&& span) {
  std::array<const double*, K> src;
  std::array<std::size_t, K> spans, widths;
  std::array<double*, K> lines;
  std::array<extreme_lanes::Track<double>*, K> tracks;
  std::size_t longest = 1;
  for (std::size_t j = 0; j < K; ++j) {
    tracks[j] = states[j];
    spans[j] = span(j);
    src[j] = inputs[j][0].data() + (spans[j] - 1);
    widths[j] = rolling_extreme::kScans.width(spans[j]);
    lines[j] = outputs[j][0].data();
    longest = std::max(longest, spans[j]);
  }
  extreme_rows::Sweep<Policy, K> sweep(src, spans, widths, tracks, lines);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), extreme_rows::piece_bars(longest), [](std::size_t, std::size_t) {}, sweep);
}

}  // namespace orvik::indicators::simd_indicators::extreme_simd
