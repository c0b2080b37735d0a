#pragma once
// The Donchian channel in lanes, two ways. `track`: K channel states
// gathered into lane vectors (SimdState), their two trackers stepped bar by
// bar and each expired lane rescanned alone (extreme_steps.hpp), for the
// lane states of donchianchannel::State. `run`: the extremes of a lane
// record (extreme_lanes::Range) as rows of extreme_rows.hpp, a piece of bars
// at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/extreme_steps.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::donchianchannel_simd {

// K channel states as lane vectors, lane l the l-th state's: its lowest low
// and its highest high with their trails.
template <std::size_t K>
struct SimdState {
  using State = indicators::donchianchannel::State;

  min_simd::SimdState<K> min_state;
  max_simd::SimdState<K> max_state;

  // Lane l from the l-th state, l < K; states past the K-th are not read. A
  // list shorter than K is a broken group.
  static SimdState make(std::span<State* const> states) {
    return {min_simd::SimdState<K>::make(extreme_states::Members<K, State, min::State>(states, &State::min_state)),
            max_simd::SimdState<K>::make(extreme_states::Members<K, State, max::State>(states, &State::max_state))};
  }

  // Lane l back into the l-th state: every maximum tracker, then every
  // minimum tracker (a list shorter than K gets its maxima before the fault).
  void write_states(std::span<State* const> states) const {
    max_state.write_states(extreme_states::Members<K, State, max::State>(states, &State::max_state));
    min_state.write_states(extreme_states::Members<K, State, min::State>(states, &State::min_state));
  }
};

// The rescans of the lane kernels: straight up to a period of 21 over
// assets, whose lanes each read their own series at their own bars, and up
// to 14 over option sets, whose lanes read one bar for the group; blocks of
// 8 past it; windows holding a NaN as the one-series path rescans them.
inline constexpr extreme_steps::Rescans kAssetRescans{21, donchianchannel::kScans};
inline constexpr extreme_steps::Rescans kOptionRescans{14, donchianchannel::kScans};

// One run of K channel states stepped together: lane l's window span is
// span(l) (its input windows [high, low] hold span(l) values before the
// run), its expired trackers rescanned under `rescans`. Shared: the lanes
// are option sets of one series, every lane at the same bar.
template <std::size_t K, bool Shared, class Span>
[[gnu::flatten]] void track(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
           road_train::LaneStates<indicators::donchianchannel::State, K> states, Span&& span,
           const extreme_steps::Rescans& rescans) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  std::array<std::size_t, K> spans{};
  std::array<const double*, K> high_at{}, low_at{};
  for (std::size_t l = 0; l < K; ++l) {
    spans[l] = span(l);
    high_at[l] = inputs[l][0].data() + spans[l];
    low_at[l] = inputs[l][1].data() + spans[l];
  }
  const extreme_steps::LaneSeries<K, Shared> highs(high_at), lows(low_at);
  const extreme_steps::Spans<K> lane_spans(spans);
  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t w = 0; w < run; ++w) {
    extreme_steps::step(s.min_state, lows.bar(w), lane_spans, rescans,
                        [&](std::size_t l) { return lows.window(l, w, spans[l] + 1); });
    extreme_steps::step(s.max_state, highs.bar(w), lane_spans, rescans,
                        [&](std::size_t l) { return highs.window(l, w, spans[l] + 1); });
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
