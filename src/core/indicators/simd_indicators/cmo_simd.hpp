#pragma once
// The CMO sums of K lanes side by side, lane l holding the
// `indicators::cmo::State` of the l-th lane of a group, and the lane kernel
// and frame pieces that use them. A lane's window opens period + 1 values
// before its first cell, so the change leaving the sums is recomputed from
// the window instead of being kept per lane. A group of K lanes is advanced
// one 128-bit pair at a time over the whole run (see sma_simd.hpp); every
// lane performs the one-series operations in their order, so its values and
// sums are those of the one-series calculation bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::cmo_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> up_sum = Lanes<K>::zero();
  Lanes<K> down_sum = Lanes<K>::zero();

  // Lane l from the l-th state.
  static SimdState make(std::span<cmo::State* const, K> states) {
    SimdState s;
    s.up_sum = Lanes<K>::gather([&](std::size_t l) { return states[l]->up_sum; });
    s.down_sum = Lanes<K>::gather([&](std::size_t l) { return states[l]->down_sum; });
    return s;
  }

  // Lane l into the l-th destination; at least K of them.
  void write_states(std::span<cmo::State* const> destinations) const {
    ORVIK_ASSERT(destinations.size() >= K, "fewer CMO states than lanes to write back");
    for (std::size_t l = 0; l < K; ++l) *destinations[l] = {up_sum[l], down_sum[l]};
  }

  // All K seeds in one pass: lane l over the changes of values 0 to `period`
  // of series l, with the additions of cmo::State::init_state. Every series
  // holds at least period + 1 values (the frame has checked the lengths).
  static SimdState init_state(std::span<const std::span<const double>, K> series, std::uint64_t period) {
    SimdState s;
    for (std::uint64_t i = 1; i <= period; ++i) {
      const Lanes<K> now = Lanes<K>::gather([&](std::size_t l) { return series[l][i]; });
      const Lanes<K> before = Lanes<K>::gather([&](std::size_t l) { return series[l][i - 1]; });
      cmo::seed_change(s.up_sum, s.down_sum, now - before);
    }
    return s;
  }
};

// One run of K lanes; line 0 of lane 0 decides the steps. Cell k of lane l:
// the change ending at window value period(l) + 1 + k enters, the one ending
// at value k + 1 leaves.
template <std::size_t K, class Period>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<cmo::State, K> states, Period&& period) {
  constexpr std::size_t W = std::min<std::size_t>(K, 2);
  const std::size_t steps = outputs[0][0].size();
  for (std::size_t first = 0; first < K; first += W) {
    std::array<const double*, W> leaving, entering;
    std::array<double*, W> out;
    for (std::size_t l = 0; l < W; ++l) {
      leaving[l] = inputs[first + l][0].data();
      entering[l] = leaving[l] + period(first + l);
      out[l] = outputs[first + l][0].data();
    }
    const std::span<cmo::State* const, W> group(states.data() + first, W);
    SimdState<W> s = SimdState<W>::make(group);
    const auto at = [](const std::array<const double*, W>& from, std::size_t i) {
      return Lanes<W>::gather([&](std::size_t l) { return from[l][i]; });
    };
    for (std::size_t k = 0; k < steps; ++k) {
      const Lanes<W> v = cmo::step(s.up_sum, s.down_sum, at(entering, k + 1) - at(entering, k),
                                   at(leaving, k + 1) - at(leaving, k));
      for (std::size_t l = 0; l < W; ++l) out[l][k] = v[l];
    }
    s.write_states(group);
  }
}

// What the two frames share once a lane's period count is known. The lanes
// run one value ahead of the common clock: a lane joins at its bar `period`
// and its first cell is bar period + 1.
struct Lane {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = cmo::State;
  using IndicatorState = cmo::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t period, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = period, .lookback = period + 1, .lengths = {length - period - 1}};
  }

  static IndicatorState state(std::uint64_t period, const indicator_types::Inputs<1>& in, cmo::State&& sums) {
    return IndicatorState::make(in[0], period, sums.up_sum, sums.down_sum);
  }
};

}  // namespace orvik::indicators::simd_indicators::cmo_simd
