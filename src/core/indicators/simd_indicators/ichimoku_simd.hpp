#pragma once
// Ichimoku in lanes: a lane's record is its three windows' tracker pairs
// (the lows' minimum and the highs' maximum over the short, medium and long
// windows), taken as rows of extreme_rows.hpp, so a lane costs the same at
// any period. Each bar's values are ichimoku::bar_values on the pair,
// so every lane rounds as the one-series path.
//
// Windows holding a NaN are rescanned as the one-series path rescans them
// (kScans below), so every lane equals the one-series calculation bit for
// bit. No rescan depends on the group size K or on a lane's partner.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ichimoku_simd {

enum Input : std::size_t { kHigh = 0, kLow = 1 };
// The windows of a lane, in the order of its record and of its lookbacks.
enum Window : std::size_t { kShort, kMedium, kLong, kWindows };

// The lookbacks of one lane: short, medium, long.
using Lookbacks = std::array<std::uint64_t, kWindows>;

inline Lookbacks lookbacks_of(const ichimoku::Periods& p) {
  return {ichimoku::short_window(p).second, ichimoku::medium_window(p).second, ichimoku::long_window(p).second};
}

// Each window's rescans, by its span (lookback + 1 values): the one-series
// ones (ichimoku::kShortWidth, kMediumWidth, kLongScans).
inline constexpr std::array<rolling_extreme::Scans, kWindows> kScans{
    rolling_extreme::Scans::only(ichimoku::kShortWidth), rolling_extreme::Scans::only(ichimoku::kMediumWidth),
    ichimoku::kLongScans};

template <class T>
struct Lane {
  std::array<extreme_lanes::Range<T>, kWindows> window;
  auto fields() {
    return std::tuple_cat(window[kShort].fields(), window[kMedium].fields(), window[kLong].fields());
  }
};

inline Lane<double> lane(const ichimoku::State& s) {
  using extreme_lanes::track;
  return {{{{track(s.short_min_state), track(s.short_max_state)},
            {track(s.medium_min_state), track(s.medium_max_state)},
            {track(s.long_min_state), track(s.long_max_state)}}}};
}

inline ichimoku::State state(const Lane<double>& l) {
  using extreme_lanes::tracker;
  using rolling_extreme::Highest;
  using rolling_extreme::Lowest;
  ichimoku::State s;
  s.short_min_state = tracker<Lowest>(l.window[kShort].low);
  s.short_max_state = tracker<Highest>(l.window[kShort].high);
  s.medium_min_state = tracker<Lowest>(l.window[kMedium].low);
  s.medium_max_state = tracker<Highest>(l.window[kMedium].high);
  s.long_min_state = tracker<Lowest>(l.window[kLong].low);
  s.long_max_state = tracker<Highest>(l.window[kLong].high);
  return s;
}

// One run of a lane group: lane j's lookbacks are lookbacks(j), its input
// windows [high, low, ...] hold its long lookback of values before the run,
// its lines [conversion, base, leading span A, leading span B, ...] one cell
// per bar of the run. Each window's extremes come as rows
// (extreme_rows.hpp), the lines from them four bars at a time.
template <std::size_t K, class LookbacksOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, LookbacksOf&& lookbacks) {
  const auto lines = lane_walk::lines_of<K, ichimoku::kMainOutputs>(outputs);
  // As on the one-series path, the short and medium extremes go straight
  // into the four lines' cells, which each bar reads before it writes them;
  // only the long pair has rows of its own: six rows apart from the lines
  // would cost one more pass through the cache per line.
  const auto sweeps = [&](std::size_t w) {
    std::array<extreme_lanes::Range<double>*, K> ranges;
    std::array<std::array<double*, 2>, K> into{};
    for (std::size_t j = 0; j < K; ++j) {
      ranges[j] = &states[j]->window[w];
      if (w != kLong) into[j] = {lines[j][2 * w], lines[j][2 * w + 1]};
    }
    return extreme_rows::range_sweeps<K>(
        inputs, ranges, kLow, kHigh, [&](std::size_t j) { return lookbacks(j)[kLong]; },
        [&](std::size_t j) { return lookbacks(j)[w] + 1; }, kScans[w], into);
  };
  auto short_ = sweeps(kShort), medium = sweeps(kMedium), long_ = sweeps(kLong);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), std::max({short_.piece, medium.piece, long_.piece}), [&](std::size_t c0, std::size_t n) {
    for (std::size_t j = 0; j < K; ++j) {
      const double *const short_lo = short_.low.row(j), *const short_hi = short_.high.row(j),
                          *const medium_lo = medium.low.row(j), *const medium_hi = medium.high.row(j),
                          *const long_lo = long_.low.row(j), *const long_hi = long_.high.row(j);
      double *const conversion = lines[j][0] + c0, *const base = lines[j][1] + c0, *const span_a = lines[j][2] + c0,
                    *const span_b = lines[j][3] + c0;
      extreme_rows::by_fours(n, [&]<class T>(std::size_t t, T) {
        using extreme_rows::load_as;
        const auto v = ichimoku::bar_values(load_as<T>(short_lo + t), load_as<T>(short_hi + t),
                                            load_as<T>(medium_lo + t), load_as<T>(medium_hi + t),
                                            load_as<T>(long_lo + t), load_as<T>(long_hi + t));
        extreme_rows::store_as(conversion + t, v.conversion);
        extreme_rows::store_as(base + t, v.base);
        extreme_rows::store_as(span_a + t, v.span_a);
        extreme_rows::store_as(span_b + t, v.span_b);
      });
    }
  }, short_.low, short_.high, medium.low, medium.high, long_.low, long_.high);
}

}  // namespace orvik::indicators::simd_indicators::ichimoku_simd
