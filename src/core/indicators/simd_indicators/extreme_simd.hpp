#pragma once
// K rolling-extreme trackers advanced together, one per lane: the lane side
// and lane state that max_simd / min_simd name, and the two kernels (one
// period for all lanes, or a period per lane over one shared series) behind
// the max and min drivers. Only a lane whose extreme has just left its window
// is rescanned, over its own window.
//
// A lane side (`LaneSide` below, or one of its own with the same members):
//   using State;                                        // the one-series tracker
//   static double& extreme(State&);
//   template <std::size_t K> static Mask<K> takes(const Lanes<K>& extreme, const Lanes<K>& x);
//   static std::pair<std::size_t, double> rescan(std::span<const double> window);  // (position, extreme)
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_simd {

// The lane side of the one-series tracker Tracker<Policy> (Highest or
// Lowest). Ties go to the new value. The rescan of one window (the period's
// values, the new one last) gives the position of the newest occurrence of
// its extreme: for a window span up to `Straight` by single values from the
// new value backward (a NaN among the older values is passed over); past it
// by blocks of 8 over the older values, then against the new value, which
// wins a tie (a NaN oldest value makes the new value win). On data without
// NaN the bound changes only the speed; the lane kernels' own is 13 (periods
// up to 14).
template <class Policy, std::size_t Straight = 13>
struct LaneSide {
  using State = rolling_extreme::Tracker<Policy>;
  static double& extreme(State& s) { return s.extreme(); }
  template <std::size_t K>
  static Mask<K> takes(const Lanes<K>& extreme, const Lanes<K>& x) {
    return Policy::at_least(x, extreme);
  }
  static rolling_extreme::Found rescan(std::span<const double> window) {
    const std::size_t b = window.size() - 1;
    if (b <= Straight) return rolling_extreme::find_backward<Policy>(window, window[b]);
    return rolling_extreme::find_with_newest<Policy>(window.first(b), window[b]);
  }
};

template <class Side, std::size_t K>
struct SimdState {
  using State = typename Side::State;

  Lanes<K> extreme;  // lane l: the extreme of lane l's tracker
  Counts<K> trail;   // lane l: its trail

  // Lane l from the l-th record.
  static SimdState gather(road_train::LaneStates<State, K> states) {
    SimdState s{Lanes<K>::zero(), Counts<K>::zero()};
    for (std::size_t l = 0; l < K; ++l) {
      s.extreme.set(l, Side::extreme(*states[l]));
      s.trail.set(l, states[l]->trail);
    }
    return s;
  }

  // Lane l back into the l-th record.
  void write_states(road_train::LaneStates<State, K> states) const {
    for (std::size_t l = 0; l < K; ++l) {
      Side::extreme(*states[l]) = extreme[l];
      states[l]->trail = trail[l];
    }
  }

  // One bar on every lane: x holds the new values, lookback each lane's
  // period - 1, and window(l) is lane l's window of this bar (lookback + 1
  // values, the new one last). A lane whose trail had reached its lookback
  // loses its extreme with this bar and is rescanned; the rescan overrides
  // the take-over, whatever it decided.
  template <class Window>
  void step(const Lanes<K>& x, const Counts<K>& lookback, Window&& window) {
    const Mask<K> expired = trail == lookback;
    const Mask<K> take = Side::takes(extreme, x);
    extreme = select(take, x, extreme);
    trail = select(take, Counts<K>::zero(), trail + 1);
    if (!expired.any()) return;
    for (std::size_t l = 0; l < K; ++l) {
      if (!expired.lane(l)) continue;
      const auto [q, e] = Side::rescan(window(l));
      extreme.set(l, e);
      trail.set(l, lookback[l] - q);
    }
  }
};

// One period for every lane, each lane over its own series: the input window
// holds `lookback` values before the run, so lane 0's window gives the run.
template <class Side, std::size_t K>
void advance_assets(std::uint64_t lookback, road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                    road_train::LaneStates<typename Side::State, K> states) {
  ORVIK_ASSERT(!inputs[0].empty(), "extreme lane without an input series");
  const std::size_t window = inputs[0][0].size();
  const std::size_t run = window > lookback ? window - lookback : 0;
  auto s = SimdState<Side, K>::gather(states);
  const Counts<K> b = Counts<K>::splat(lookback);
  for (std::size_t i = 0; i < run; ++i) {
    const Lanes<K> x = Lanes<K>::gather([&](std::size_t l) { return inputs[l][0][lookback + i]; });
    s.step(x, b, [&](std::size_t l) { return inputs[l][0].subspan(i, lookback + 1); });
    for (std::size_t l = 0; l < K; ++l) outputs[l][0][i] = s.extreme[l];
  }
  s.write_states(states);
}

// A period per lane (its lookback in params) over one shared series: every
// lane stands at the same bar, so the new value is read once from lane 0.
template <class Side, std::size_t K>
void advance_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                     road_train::LaneStates<typename Side::State, K> states,
                     road_train::LaneParams<std::uint64_t, K> params) {
  ORVIK_ASSERT(!outputs[0].empty(), "extreme lane without an output line");
  const std::size_t run = outputs[0][0].size();
  std::array<std::uint64_t, K> lookback{};
  Counts<K> b = Counts<K>::zero();
  for (std::size_t l = 0; l < K; ++l) {
    lookback[l] = params[l] != nullptr ? *params[l] : 0;
    b.set(l, lookback[l]);
  }
  auto s = SimdState<Side, K>::gather(states);
  const double* newest = inputs[0][0].data() + lookback[0];
  for (std::size_t i = 0; i < run; ++i) {
    s.step(Lanes<K>::splat(newest[i]), b, [&](std::size_t l) { return inputs[l][0].subspan(i, lookback[l] + 1); });
    for (std::size_t l = 0; l < K; ++l) outputs[l][0][i] = s.extreme[l];
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::extreme_simd
