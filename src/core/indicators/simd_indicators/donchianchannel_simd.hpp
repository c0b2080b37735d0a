#pragma once
// The Donchian channel in lanes: the kernel both drivers share, its lanes
// walked with the sweeps of extreme_lanes.hpp.
#include <array>
#include <cstddef>

#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::donchianchannel_simd {

// The channel's kernel (extreme_lanes.hpp): a lane is its window's lowest
// low and highest high, walked by the sweeps of both sides; inputs
// [high, low], lines [lower, middle, upper].
template <std::size_t G>
struct Kernel : extreme_lanes::LowHighKernel<G, 1, 0> {
  using Base = extreme_lanes::LowHighKernel<G, 1, 0>;
  using typename Base::T, typename Base::Hot, typename Base::Fed;
  using Base::Base;

  template <bool Ready>
  std::array<T, 3> step(extreme_lanes::Range<T>& r, Hot& h, std::size_t t, const std::array<T, 2>&,
                        const Fed& f) const {
    this->sides.template step<Ready>(h, t, f[0], f[1], r);
    return {r.low.extreme, donchianchannel::middle(r.low.extreme, r.high.extreme), r.high.extreme};
  }
};

// One run of a lane group: lane j's windows are span(j) bars (its input
// windows [high, low] hold span(j) - 1 values before the run), its windows
// holding a NaN rescanned straight up to a span of straight + 1, by blocks
// of 8 with the new value last past it.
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
