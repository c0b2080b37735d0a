#pragma once
// Aroon in lanes: a lane's record is its window's two trackers (the lows'
// minimum, the highs' maximum) with its period and multiplier 100 / period,
// the trackers' ages taken as rows of extreme_rows.hpp. Both Aroon indicators and both
// batch forms run the same kernel; they differ in their lines
// (aroon::AroonLines, aroonosc::OscLines).
//
// A lane's window is the period + 1 bars ending at the current bar; its
// trails are the ages the lines score. Windows holding a NaN are rescanned
// with the one-series widths, so every lane equals the one-series
// calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::aroon_simd {

enum Input : std::size_t { kHigh = 0, kLow = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T period{};
  T multiplier{};  // 100 / period, as the record keeps it
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(period, multiplier)); }
};

inline Lane<double> lane(const indicators::aroon::State& s, std::uint64_t period, double multiplier) {
  return {extreme_lanes::range(s), static_cast<double>(period), multiplier};
}
inline indicators::aroon::State state(const Lane<double>& l) {
  indicators::aroon::State s;
  extreme_lanes::put_range(l, s);
  return s;
}

// One run of a lane group: lane j's period is period(j); its input windows
// [high, low] hold period(j) bars before the run, so its windows of
// period(j) + 1 bars reach back to the run's first bar's. L: the
// indicator's lines. The trails come as rows of ages (extreme_rows.hpp),
// the scores walking the lanes over them. Windows holding a NaN are
// rescanned as the one-series calculation rescans them (aroon::kScans).
template <class L, std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  auto sides = extreme_rows::range_sweeps<K, true>(inputs, states, kLow, kHigh, period,
                                                   [&](std::size_t j) { return period(j) + 1; },
                                                   indicators::aroon::kScans);
  const auto lines = lane_walk::lines_of<K, L::outputs>(outputs);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    lane_walk::TapList<K, 2> taps;
    for (std::size_t j = 0; j < K; ++j) taps[j] = {sides.low.ages(j), sides.high.ages(j)};
    const auto cells = extreme_rows::at(lines, c0);
    lane_walk::walk<K, Lane>(taps, cells, states, n, [](auto& r, const auto& x) {
      return L::values(indicators::aroon::score(r.period, x[0], r.multiplier),
                       indicators::aroon::score(r.period, x[1], r.multiplier));
    });
    for (std::size_t j = 0; j < K; ++j) L::blank(cells[j], sides.low.gaps(j), sides.high.gaps(j));
  }, sides.low, sides.high);
}

}  // namespace orvik::indicators::simd_indicators::aroon_simd
