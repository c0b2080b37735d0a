#pragma once
// The Donchian channel in lanes: the run both drivers share, its extremes
// as rows of extreme_rows.hpp.
#include <array>
#include <cstddef>

#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::donchianchannel_simd {

// One run of a lane group: lane j's windows are span(j) bars (its input
// windows [high, low] hold span(j) - 1 values before the run), its windows
// holding a NaN rescanned as the one-series calculation rescans them
// (donchianchannel::kScans). Lines
// [lower, middle, upper]: the extremes as rows (extreme_rows.hpp) straight
// into lower and upper, the middle from them four bars at a time.
template <std::size_t K, class Span>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<extreme_lanes::Range<double>, K> states, Span&& span) {
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  std::array<std::array<double*, 2>, K> extremes;
  for (std::size_t j = 0; j < K; ++j) extremes[j] = {lines[j][0], lines[j][2]};
  auto sides = extreme_rows::range_sweeps<K>(
      inputs, states, 1, 0, [&](std::size_t j) { return span(j) - 1; }, span, donchianchannel::kScans, extremes);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    for (std::size_t j = 0; j < K; ++j) {
      if (lines[j][1] == nullptr) continue;
      const double *lo = sides.low.row(j), *hi = sides.high.row(j);
      double* const out = lines[j][1] + c0;
      extreme_rows::by_fours(n, [&]<class T>(std::size_t t, T) {
        using extreme_rows::load_as;
        extreme_rows::store_as(out + t, donchianchannel::middle(load_as<T>(lo + t), load_as<T>(hi + t)));
      });
    }
  }, sides.low, sides.high);
}

}  // namespace orvik::indicators::simd_indicators::donchianchannel_simd
