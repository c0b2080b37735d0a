#pragma once
// The Donchian channel in lanes, two ways. `track`: K channel states
// gathered into lane vectors (SimdState), their two trackers stepped bar by
// bar and each lane whose extreme leaves its window rescanned alone
// (ring_buffer::lane_window_extremes), over the core's own states
// (donchianchannel::State). `run`: the extremes of a lane record
// (extreme_lanes::Range) as rows of extreme_rows.hpp, a piece of bars at a
// time.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/donchianchannel.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "ring_buffer/lane_window_extremes.hpp"

namespace orvik::indicators::simd_indicators::donchianchannel_simd {

// K channel states as lane vectors, lane l the l-th state's: its lowest low
// and its highest high with their trails (min_state, max_state), gathered
// from the first K states (make) and scattered back into them, every maximum
// tracker before every minimum tracker (write_states).
template <std::size_t K>
using SimdState = extreme_states::RangeState<K>;

// The lane kernels rescan by single values up to a period of 21 over assets,
// whose lanes each read their own series, and up to 14 over option sets,
// whose lanes read one bar for the group (extreme_lanes::rescan_of).
inline constexpr std::uint64_t kAssetStraightUpTo = 21;
inline constexpr std::uint64_t kOptionStraightUpTo = 14;

// One run of K channel states stepped together: lane l's window span is
// span(l) (its input windows [high, low] hold span(l) values before the
// run), its window rescanned by single values up to a period of `straight`.
// Shared: the lanes are option sets of one series, every lane at the same
// bar.
template <std::size_t K, bool Shared, class Span>
[[gnu::flatten]] void track(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<indicators::donchianchannel::State, K> states, Span&& span,
                            std::uint64_t straight) {
  namespace lw = ring_buffer::lane_window_extremes;
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  std::array<std::size_t, K> periods{};
  std::array<lw::Scan, K> scans{};
  Counts<K> lane_periods = Counts<K>::zero();
  std::array<const double*, K> high_at{}, low_at{};
  for (std::size_t l = 0; l < K; ++l) {
    periods[l] = span(l) + 1;
    lane_periods.set(l, periods[l]);
    scans[l] = extreme_lanes::rescan_of(periods[l], straight);
    high_at[l] = inputs[l][0].data() + periods[l] - 1;
    low_at[l] = inputs[l][1].data() + periods[l] - 1;
  }
  const extreme_lanes::LaneBars<K, Shared> highs(high_at), lows(low_at);
  const auto scan = [&](std::size_t l) { return scans[l]; };
  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t w = 0; w < run; ++w) {
    lw::update<rolling_extreme::Lowest>(
        s.min_state, lows.bar(w), lane_periods, [&](std::size_t l) { return lows.window(l, w, periods[l]); }, scan,
        &donchianchannel::kScans);
    lw::update<rolling_extreme::Highest>(
        s.max_state, highs.bar(w), lane_periods, [&](std::size_t l) { return highs.window(l, w, periods[l]); },
        scan, &donchianchannel::kScans);
    const Lanes<K> mid = donchianchannel::middle(s.min_state.extreme, s.max_state.extreme);
    for (std::size_t l = 0; l < K; ++l) {
      lines[l][0][w] = s.min_state.extreme[l];
      lines[l][1][w] = mid[l];
      lines[l][2][w] = s.max_state.extreme[l];
    }
  }
  s.write_states(states);
}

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
