#pragma once
// The Donchian channel in lanes: the kernel both drivers share (its lanes
// walked with the sweeps of extreme_lanes.hpp), and K pairs of rolling
// trackers (the lows' minimum, the highs' maximum) stepped bar by bar, for
// kernels that embed the channel's state in K-wide loops.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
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

// The channel's kernel (extreme_lanes.hpp): a lane is its window's lowest
// low and highest high, walked by the sweeps of both sides; inputs
// [high, low], lines [lower, middle, upper].
template <std::size_t G>
struct Kernel {
  using T = Lanes<G>;
  using Sides = extreme_lanes::Sides<G>;
  using Hot = typename Sides::Hot;
  using Fed = std::array<T, 2>;  // low, high
  Sides sides;

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In& in, const Group&)
      : sides(in[1], in[0], extreme_lanes::spans_of<G>(args, j), extreme_lanes::scans_of<G>(args, j)) {}

  Hot start() const { return sides.start(); }
  Fed feed(extreme_lanes::Range<T>&, std::size_t, const std::array<T, 2>& x) const { return {x[1], x[0]}; }
  bool ready(const Hot& h, std::size_t t, const Fed& f) const { return Sides::ready(h, t, f[0], f[1]); }
  template <bool Ready>
  std::array<T, 3> step(extreme_lanes::Range<T>& r, Hot& h, std::size_t t, const std::array<T, 2>&,
                        const Fed& f) const {
    sides.template step<Ready>(h, t, f[0], f[1], r);
    return {r.low.extreme, donchianchannel::middle(r.low.extreme, r.high.extreme), r.high.extreme};
  }
};

// One run of a lane group: lane j's windows are span(j) bars (its input
// windows [high, low] hold span(j) - 1 values before the run), its windows
// holding a NaN rescanned straight up to a span of straight + 1, by the
// lane side's blocks past it (MinSide, MaxSide).
template <std::size_t K, class Span>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<extreme_lanes::Range<double>, K> states, Span&& span, std::size_t straight) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i].data() + (span(j) - 1);
  });
  extreme_lanes::walk<Kernel, K, extreme_lanes::Range>(
      taps, lane_walk::lines_of<K, 3>(outputs), states, lane_walk::run_of<K>(outputs),
      extreme_lanes::Spans{span, extreme_lanes::Rescans{straight, extreme_lanes::Scan::kWithNewest}});
}

}  // namespace orvik::indicators::simd_indicators::donchianchannel_simd
