#pragma once
// The kernel of max and min: one rolling-extreme tracker per lane, walked
// with the sweeps of extreme_lanes.hpp.
#include <array>
#include <cstddef>

#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_simd {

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
// input windows hold span(j) - 1 values before the run). Lane j's windows
// holding a NaN are rescanned as `rescans` says.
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
