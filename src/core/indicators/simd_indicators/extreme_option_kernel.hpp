#pragma once
// The multi-option lane kernel of max and min: one series under K periods,
// the lanes' trackers held as lane vectors (extreme_states.hpp) while a run
// steps them together. Every lane stands at the same bar of the one series,
// so a bar's value is read once for the group; a bar is one comparison, one
// blend and one trail update a pair of lanes and one test of the group's
// expiry mask (extreme_steps::advance). Only a lane whose extreme leaves its
// own window with the bar rescans that window (extreme_steps::rescan: single
// values back from the newest up to a span of 14, blocks of eight from 15,
// a window holding a NaN the one-series calculation's own scan), so every
// lane is the one-series tracker of its period bit for bit on any data;
// lanes of one group may rescan by different scans at the same bar.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fault.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/extreme_steps.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_option_kernel {

// One run of K lanes of one series. Lane l's parameter is its lookback b
// (period - 1; an absent parameter counts as 0): its input window holds b
// values before the run, then the run's bars. The run's length is lane 0's
// output window's; cell i of every lane's window takes its extreme after
// bar i. States are gathered once and scattered once.
template <class Side, std::size_t K>
void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
              road_train::LaneStates<rolling_extreme::Tracker<Side>, K> states,
              road_train::LaneParams<std::uint64_t, K> params) {
  ORVIK_ASSERT(!outputs[0].empty() && !inputs[0].empty(), "extreme lane without its input series or output line");
  using Simd = extreme_states::SimdState<Side, K>;
  const std::size_t run = outputs[0][0].size();
  std::array<std::uint64_t, K> lookback{};
  std::array<const double*, K> src{};
  std::array<double*, K> dst{};
  Counts<K> last = Counts<K>::zero();
  std::size_t longest = 0;
  for (std::size_t l = 0; l < K; ++l) {
    lookback[l] = params[l] == nullptr ? 0 : *params[l];
    last.set(l, lookback[l]);
    src[l] = inputs[l][0].data();
    dst[l] = outputs[l][0].data();
    if (lookback[l] > lookback[longest]) longest = l;
  }
  Simd s = Simd::make(states);
  const double* const bar = src[0] + lookback[0];
  const auto span = [&](std::size_t l) { return lookback[l] + 1; };
  // Which lanes' windows hold a NaN: one series, read as both of the two
  // the gaps watch.
  const double* const reach = src[longest] + lookback[longest];
  extreme_steps::SeriesGaps<K> gaps(span, reach, reach, lookback[longest]);
  for (std::size_t i = 0; i < run; ++i) {
    const double x = bar[i];
    const Mask<K> gap = gaps.next(x, x);
    extreme_steps::advance(s, Lanes<K>::splat(x), last, [&](std::size_t l) {
      return extreme_steps::rescan<Side>(src[l] + i, lookback[l] + 1, !gap.lane(l), rolling_extreme::kScans);
    });
    for (std::size_t l = 0; l < K; ++l) dst[l][i] = s.extreme[l];
  }
  s.write_states(states);
}

// The engine's driver of the kernel: no data of its own, each lane's
// lookback in its parameter.
template <class Side>
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<rolling_extreme::Tracker<Side>, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    extreme_option_kernel::next_run<Side, K>(inputs, outputs, states, params);
  }
};

}  // namespace orvik::indicators::simd_indicators::extreme_option_kernel
