#pragma once
// K rolling-extreme trackers advanced together, one per lane: the lane side
// and lane state that max_simd / min_simd name (for kernels that step K
// trackers bar by bar, rescanning a lane's own window when its extreme has
// just left it), and the kernel of max and min, which walks lanes with the
// sweeps of extreme_lanes.hpp instead.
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
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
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

// The kernel of max and min (extreme_lanes.hpp): one tracker per lane over
// the lane's input 0.
template <class Policy>
struct OneSide {
  template <std::size_t G>
  struct Kernel {
    using T = Lanes<G>;
    using Sweep = extreme_lanes::Sweep<Policy, G>;
    using Hot = typename Sweep::Hot;
    using Fed = T;
    Sweep sweep;

    template <class Args, class In, class Group>
    Kernel(const Args& args, std::size_t j, const In& in, const Group&)
        : sweep(in[0], extreme_lanes::spans_of<G>(args, j), extreme_lanes::scans_of<G>(args, j)) {}

    Hot start() const { return sweep.start(); }
    Fed feed(extreme_lanes::Track<T>&, std::size_t, const std::array<T, 1>& x) const { return x[0]; }
    bool ready(const Hot& h, std::size_t t, const Fed& x) const { return Sweep::ready(h, t, x); }
    template <bool Ready>
    std::array<T, 1> step(extreme_lanes::Track<T>& track, Hot& h, std::size_t t, const std::array<T, 1>&,
                          const Fed& x) const {
      sweep.template step<Ready>(h, t, x, track);
      return {track.extreme};
    }
  };
};

// One run of max or min: lane j's windows are `span(j)` values long (its
// input windows hold span(j) - 1 values before the run). Lane j's rescans of
// windows holding a NaN are the lane side's (LaneSide<Policy,
// rescans.straight>).
template <class Policy, std::size_t K, class Span>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<extreme_lanes::Track<double>, K> states, Span&& span,
         extreme_lanes::Rescans rescans) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [&](std::size_t j, std::size_t, road_train::InList in) {
    return in[0].data() + (span(j) - 1);
  });
  extreme_lanes::walk<OneSide<Policy>::template Kernel, K, extreme_lanes::Track>(
      taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs),
      extreme_lanes::Spans{span, rescans});
}

}  // namespace orvik::indicators::simd_indicators::extreme_simd
