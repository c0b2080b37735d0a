#pragma once
// Williams %R in lanes, two ways. A lane's record is its two trackers (the
// lows' minimum, the highs' maximum), walked with the sweeps of
// extreme_lanes.hpp over windows of the lane's period, so a lane costs the
// same at any period (run). Or K willr::State records gathered into lane
// vectors (SimdState) and stepped a bar at a time for all lanes at once,
// only a lane whose extreme leaves its window rescanning it (tracked_run).
//
// The take-over, trail and tie rules, the formula and its NaN rule are the
// one-series step's (willr.hpp), and windows holding a NaN are rescanned as
// the one-series calculation rescans them (willr::kScans), so every lane
// equals the one-series calculation bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

#include "fault.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_steps.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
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

// K willr::State side by side for a kernel that steps them in lock step:
// lane l's minimum of the lows and maximum of the highs, with their trails,
// from and back into the l-th state.
template <std::size_t K>
struct SimdState {
  min_simd::SimdState<K> min_state;
  max_simd::SimdState<K> max_state;

  // A list shorter than K stops the gather of the minima.
  static SimdState make(std::span<indicators::willr::State* const> states) {
    const Trackers t(states);
    return {min_simd::SimdState<K>::make(t.mins()), max_simd::SimdState<K>::make(t.maxs())};
  }

  // A list shorter than K gets the minima of the states present before the
  // fault.
  void write_states(std::span<indicators::willr::State* const> states) const {
    const Trackers t(states);
    min_state.write_states(t.mins());
    max_state.write_states(t.maxs());
  }

 private:
  // The trackers of the first K states (all, when fewer).
  struct Trackers {
    std::array<indicators::min::State*, K> min{};
    std::array<indicators::max::State*, K> max{};
    std::size_t n = 0;
    explicit Trackers(std::span<indicators::willr::State* const> states) : n(std::min(states.size(), K)) {
      for (std::size_t l = 0; l < n; ++l) {
        min[l] = &states[l]->min_state;
        max[l] = &states[l]->max_state;
      }
    }
    std::span<indicators::min::State* const> mins() const { return {min.data(), n}; }
    std::span<indicators::max::State* const> maxs() const { return {max.data(), n}; }
  };
};

// Which optional lines a tracked run writes.
struct Selection {
  bool write_optional = false;  // min or max
  bool write_min = false;
  bool write_max = false;

  static Selection of(indicator_types::OptionalOutputs flags) {
    const bool lo = indicator_types::selected(flags, 0), hi = indicator_types::selected(flags, 1);
    return {lo || hi, lo, hi};
  }
};

// One run of K willr::State lanes in lock step. Lane j's input windows
// [high, low, close] hold period(j) bars before the run, its lines [willr,
// min, max] one cell per bar (min and max where `lines` selects them). Over
// assets (OneSeries false) every lane reads its own bar; over option sets
// (OneSeries true) every lane views one series at the same bar, which is
// read once from lane 0 for all. Per bar, for all lanes at once: the
// trackers' take-over, a rescan of the lanes whose extreme leaves
// (extreme_steps.hpp, each over its own window), %R by the one-series
// formula, NaN where the window holds a missing bar.
template <bool OneSeries, std::size_t K, class Period>
void tracked_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<indicators::willr::State, K> states, Period&& period, const Selection& lines) {
  using T = Lanes<K>;
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "willr lanes without a willr window");
  const std::size_t bars = outputs[0][kWillr].size();
  SimdState<K> s = SimdState<K>::make(states);
  std::array<std::uint64_t, K> p;
  std::array<const double*, K> hi, lo, cl;
  std::array<double*, K> w_line, min_line, max_line;
  std::size_t longest = 0;
  for (std::size_t j = 0; j < K; ++j) {
    p[j] = period(j);
    hi[j] = inputs[j][kHigh].data() + p[j];
    lo[j] = inputs[j][kLow].data() + p[j];
    cl[j] = inputs[j][kClose].data() + p[j];
    w_line[j] = outputs[j][kWillr].data();
    min_line[j] = outputs[j][kMin].data();
    max_line[j] = outputs[j][kMax].data();
    if (p[j] > p[longest]) longest = j;
  }
  const auto span = [&](std::size_t j) { return p[j]; };
  Counts<K> last = Counts<K>::zero();
  for (std::size_t j = 0; j < K; ++j) last.set(j, p[j] - 1);
  const T missing = T::splat(std::numeric_limits<double>::quiet_NaN());
  using Gaps = std::conditional_t<OneSeries, extreme_steps::SeriesGaps<K>, extreme_steps::LaneGaps<K>>;
  Gaps gaps = [&] {
    if constexpr (OneSeries) return Gaps(span, hi[longest], lo[longest], p[longest]);
    else return Gaps(span, [&](std::size_t j) { return hi[j]; }, [&](std::size_t j) { return lo[j]; });
  }();
  for (std::size_t t = 0; t < bars; ++t) {
    T h, l, c;
    Mask<K> gap;
    if constexpr (OneSeries) {
      h = T::splat(hi[0][t]);
      l = T::splat(lo[0][t]);
      c = T::splat(cl[0][t]);
      gap = gaps.next(hi[0][t], lo[0][t]);
    } else {
      h = T::gather([&](std::size_t j) { return hi[j][t]; });
      l = T::gather([&](std::size_t j) { return lo[j][t]; });
      c = T::gather([&](std::size_t j) { return cl[j][t]; });
      gap = gaps.next(h, l);
    }
    // Lane j's window of this bar in `series`, rescanned.
    const auto rescan = [&]<class Side>(Side, const std::array<const double*, K>& series) {
      return [&](std::size_t j) {
        return extreme_steps::rescan<Side>(series[j] + t + 1 - p[j], p[j], !gap.lane(j), indicators::willr::kScans);
      };
    };
    extreme_steps::advance(s.min_state, l, last, rescan(rolling_extreme::Lowest{}, lo));
    extreme_steps::advance(s.max_state, h, last, rescan(rolling_extreme::Highest{}, hi));
    const T top = s.max_state.extreme;
    const T r = select(gap, missing, indicators::willr::percent_of_range(c, top, top - s.min_state.extreme));
    for (std::size_t j = 0; j < K; ++j) w_line[j][t] = r[j];
    if (lines.write_optional) {
      if (lines.write_min)
        for (std::size_t j = 0; j < K; ++j) min_line[j][t] = s.min_state.extreme[j];
      if (lines.write_max)
        for (std::size_t j = 0; j < K; ++j) max_line[j][t] = top[j];
    }
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::willr_simd
