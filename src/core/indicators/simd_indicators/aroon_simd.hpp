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

#include "fault.hpp"
#include "indicators/aroon.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "ring_buffer/lane_window_extremes.hpp"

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

// ---- K states side by side: the lanes' own trackers and rescans ----------

// K aroon::State side by side for one run of a lane group: the lows'
// minima and the highs' maxima with their trails, gathered once before the
// run and scattered once after it (every maximum, then every minimum).
template <std::size_t K>
using SimdState = extreme_states::RangeState<K>;

// Where a lane group's bars come from: option sets stand on one series and
// read each bar once, from lane 0; assets each read their own.
enum class Bars { shared, own };

// The largest period whose rescans go by single values: option sets to 13,
// assets to 14. Past it the older values go by blocks of 8, then the newest.
inline constexpr std::uint64_t kSharedSingleUpTo = 13, kOwnSingleUpTo = 14;

// One run of a lane group on the lanes' own trackers: lane j is under
// scale(j).period and .multiplier, its input windows [high, low] hold its
// period's bars before the run, its lines are L's, line k written where
// writes[k] (and the lane has it). A bar is the one-series bar lane by lane:
// each tracker's step over the window of period + 1 bars (a tie moves the
// extreme to the newest bar), a rescan of the window of a lane whose
// extreme was period bars old before the bar (single values from the newest
// back up to a period of `single_up_to`, past it the older values by blocks
// of 8 and then the newest; a window holding a NaN as the one-series path
// rescans it, aroon::kScans), the scores of aroon::score. The lines of
// windows holding a NaN are blanked after the run, as the one-series lines
// are, so every lane equals the one-series calculation bit for bit.
template <class L, std::size_t K, Bars B, class ScaleOf>
void walk(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
          road_train::LaneStates<indicators::aroon::State, K> states, ScaleOf&& scale, std::uint64_t single_up_to,
          const std::array<bool, L::outputs>& writes) {
  namespace lw = ring_buffer::lane_window_extremes;
  using rolling_extreme::Highest;
  using rolling_extreme::Lowest;
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "aroon lanes without a first line");
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  auto lines = lane_walk::lines_of<K, L::outputs>(outputs);
  for (std::size_t j = 0; j < K; ++j)
    for (std::size_t k = 0; k < L::outputs; ++k)
      if (!writes[k]) lines[j][k] = nullptr;
  std::array<std::uint64_t, K> period;
  std::array<double, K> multiplier;
  std::array<lw::Scan, K> scan;
  std::array<const double*, K> high, low;  // lane j's first bar
  Counts<K> span = Counts<K>::zero();
  for (std::size_t j = 0; j < K; ++j) {
    period[j] = scale(j).period;
    multiplier[j] = scale(j).multiplier;
    span.set(j, period[j] + 1);
    scan[j] = period[j] <= single_up_to ? lw::Scan::backward : lw::Scan::then_newest;
    high[j] = inputs[j][kHigh].data() + period[j];
    low[j] = inputs[j][kLow].data() + period[j];
  }
  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t b = 0; b < bars; ++b) {
    const auto window = [&](std::size_t series) {
      return [&, series](std::size_t j) { return inputs[j][series].subspan(b, period[j] + 1); };
    };
    const auto scan_of = [&](std::size_t j) { return scan[j]; };
    const auto bar = [&](const std::array<const double*, K>& x) {
      if constexpr (B == Bars::shared) return Lanes<K>::splat(x[0][b]);
      else return Lanes<K>::gather([&](std::size_t j) { return x[j][b]; });
    };
    lw::update<Lowest>(s.min_state, bar(low), span, window(kLow), scan_of, &indicators::aroon::kScans);
    lw::update<Highest>(s.max_state, bar(high), span, window(kHigh), scan_of, &indicators::aroon::kScans);
    for (std::size_t j = 0; j < K; ++j) {
      const auto v = L::values(indicators::aroon::score(period[j], s.min_state.trail[j], multiplier[j]),
                               indicators::aroon::score(period[j], s.max_state.trail[j], multiplier[j]));
      for (std::size_t k = 0; k < L::outputs; ++k)
        if (lines[j][k] != nullptr) lines[j][k][b] = v[k];
    }
  }
  s.write_states(states);
  for (std::size_t j = 0; j < K; ++j) {
    missing_bars::Gaps low_gaps, high_gaps;
    low_gaps.find(inputs[j][kLow].data(), period[j] + 1, bars);
    high_gaps.find(inputs[j][kHigh].data(), period[j] + 1, bars);
    L::blank(lines[j], low_gaps, high_gaps);
  }
}

}  // namespace orvik::indicators::simd_indicators::aroon_simd
