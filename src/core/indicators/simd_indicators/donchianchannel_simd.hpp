#pragma once
// The Donchian channel in lanes: K pairs of rolling trackers (the lows'
// minimum, the highs' maximum), and the kernel both drivers share. The
// pair is also the extremes half of vhf's lane state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::donchianchannel_simd {

// The lane sides with the straight scan up to a window span of `Straight`
// and the blocks of 8 past it (extreme_simd::LaneSide).
template <std::size_t Straight>
using MinSide = extreme_simd::LaneSide<rolling_extreme::Lowest, Straight>;
template <std::size_t Straight>
using MaxSide = extreme_simd::LaneSide<rolling_extreme::Highest, Straight>;

// The lane kernels' own bound: straight scans up to period 14.
constexpr std::size_t kStraight = 13;

// Pointers to one member of each of K records.
template <class M, class S, std::size_t K>
std::array<M*, K> members(road_train::LaneStates<S, K> states, M S::*member) {
  std::array<M*, K> r{};
  for (std::size_t l = 0; l < K; ++l) r[l] = &(states[l]->*member);
  return r;
}

// K (minimum, maximum) tracker pairs of any record S with the fields
// min_state and max_state.
template <std::size_t K, std::size_t Straight = kStraight>
struct Extremes {
  extreme_simd::SimdState<MinSide<Straight>, K> min_state;
  extreme_simd::SimdState<MaxSide<Straight>, K> max_state;

  template <class S>
  static Extremes gather(road_train::LaneStates<S, K> states) {
    const auto mins = members(states, &S::min_state);
    const auto maxs = members(states, &S::max_state);
    return {decltype(min_state)::gather(mins), decltype(max_state)::gather(maxs)};
  }

  // The maximum trackers first, then the minimum ones.
  template <class S>
  void write_states(road_train::LaneStates<S, K> states) const {
    max_state.write_states(members(states, &S::max_state));
    min_state.write_states(members(states, &S::min_state));
  }

  // One bar: every minimum takes `low` (its window lows(l)), then every
  // maximum `high`; a lane whose trail stood at its lookback is rescanned.
  template <class LowWindow, class HighWindow>
  void step(const Lanes<K>& low, const Lanes<K>& high, const Counts<K>& lookback, LowWindow&& lows,
            HighWindow&& highs) {
    min_state.step(low, lookback, lows);
    max_state.step(high, lookback, highs);
  }
};

template <std::size_t K, std::size_t Straight = kStraight>
using SimdState = Extremes<K, Straight>;

// One run of a lane group. lookback[l] is lane l's window span; its input
// windows [high, low] hold lookback[l] values before the run, its output
// windows [lower, middle, upper] one cell per bar of the run.
template <std::size_t K, std::size_t Straight>
void advance(const std::array<std::uint64_t, K>& lookback, road_train::LaneInputs<K> inputs,
             road_train::LaneOutputs<K> outputs, road_train::LaneStates<donchianchannel::State, K> states) {
  ORVIK_ASSERT(!outputs[0].empty(), "donchian lane without output lines");
  const std::size_t run = outputs[0][0].size();
  Counts<K> b = Counts<K>::zero();
  for (std::size_t l = 0; l < K; ++l) b.set(l, lookback[l]);
  auto s = SimdState<K, Straight>::gather(states);
  for (std::size_t i = 0; i < run; ++i) {
    const auto bar = [&](std::size_t series) {
      return Lanes<K>::gather([&](std::size_t l) { return inputs[l][series][lookback[l] + i]; });
    };
    const auto window = [&](std::size_t series) {
      return [&, series](std::size_t l) { return inputs[l][series].subspan(i, lookback[l] + 1); };
    };
    s.step(bar(1), bar(0), b, window(1), window(0));
    const Lanes<K> lower = s.min_state.extreme, upper = s.max_state.extreme;
    const Lanes<K> mid = donchianchannel::middle(lower, upper);
    for (std::size_t l = 0; l < K; ++l) {
      outputs[l][0][i] = lower[l];
      outputs[l][1][i] = mid[l];
      outputs[l][2][i] = upper[l];
    }
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::donchianchannel_simd
