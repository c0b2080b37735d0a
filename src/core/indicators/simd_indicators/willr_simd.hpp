#pragma once
// Williams %R in lanes: a lane's record is its two trackers (the lows'
// minimum, the highs' maximum), walked with the sweeps of extreme_lanes.hpp
// over windows of the lane's period, so a lane costs the same at any period.
//
// The take-over, trail and tie rules, the formula and its NaN rule are the
// one-series step's (willr.hpp), and windows holding a NaN are rescanned as
// the one-series calculation rescans them (willr::kScans), so every lane
// equals the one-series calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::willr_simd {

// The order of a lane's input windows and output lines.
enum Input : std::size_t { kHigh = 0, kLow = 1, kClose = 2 };
enum Line : std::size_t { kWillr = 0, kMin = 1, kMax = 2 };

// A lane: the lowest low and the highest high of its window.
template <class T>
using Lane = extreme_lanes::Range<T>;

inline indicators::willr::State state(const Lane<double>& l) {
  indicators::willr::State s;
  extreme_lanes::put_range(l, s);
  return s;
}

// One run of a group. Lane j's input windows [high, low, close] hold
// period(j) bars before the run; its lines [willr, min, max] one cell per
// bar, the optional ones null where not selected. The extremes come as rows
// (extreme_rows.hpp), straight into min and max where selected; %R from
// them, each lane four bars at a time.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  std::array<std::array<double*, 2>, K> extremes;
  for (std::size_t j = 0; j < K; ++j) extremes[j] = {lines[j][kMin], lines[j][kMax]};
  auto sides =
      extreme_rows::range_sweeps<K>(inputs, states, kLow, kHigh, period, period, indicators::willr::kScans, extremes);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    for (std::size_t j = 0; j < K; ++j) {
      const double *lo = sides.low.row(j), *hi = sides.high.row(j), *close = inputs[j][kClose].data() + period(j) + c0;
      double* const out = lines[j][kWillr] + c0;
      extreme_rows::by_fours(n, [&]<class T>(std::size_t t, T) {
        using extreme_rows::load_as;
        const T h = load_as<T>(hi + t);
        extreme_rows::store_as(out + t, indicators::willr::percent_of_range(load_as<T>(close + t), h, h - load_as<T>(lo + t)));
      });
      sides.high.gaps(j).blank(out);
      sides.low.gaps(j).blank(out);
    }
  }, sides.low, sides.high);
}

}  // namespace orvik::indicators::simd_indicators::willr_simd
