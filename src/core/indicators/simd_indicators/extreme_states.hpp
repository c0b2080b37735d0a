#pragma once
// K rolling-extreme trackers held as lane vectors while a kernel steps them
// together: lane l's extreme and trail in lane l of two K-wide vectors. A
// kernel gathers its group's trackers once at its start (`make`) and
// scatters them once at its end (`write_states`), so its bars touch lane
// vectors only. max_simd.hpp and min_simd.hpp name the two sides; the lane
// states of the indicators that embed a max or min tracker scatter theirs
// through the same `write_states`.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fault.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::extreme_states {

template <class Side, std::size_t K>
struct SimdState {
  using State = rolling_extreme::Tracker<Side>;

  Lanes<K> extreme;  // lane l: the extreme of the l-th tracker
  Counts<K> trail;   // lane l: its trail

  // Lane l from the l-th record, l = 0 .. K - 1. A list shorter than K is a
  // broken group: the gather stops at the first missing record.
  static SimdState make(std::span<State* const> states) {
    SimdState s{Lanes<K>::zero(), Counts<K>::zero()};
    for (std::size_t l = 0; l < K; ++l) {
      ORVIK_ASSERT(l < states.size(), "fewer tracker records than lanes");
      s.extreme.set(l, states[l]->extreme());
      s.trail.set(l, states[l]->trail);
    }
    return s;
  }

  // Lane l back into the l-th record, in lane order; a list shorter than K
  // gets the lanes it has before the fault.
  void write_states(std::span<State* const> states) const {
    for (std::size_t l = 0; l < K; ++l) {
      ORVIK_ASSERT(l < states.size(), "fewer tracker records than lanes");
      states[l]->extreme() = extreme[l];
      states[l]->trail = trail[l];
    }
  }
};

// A window's two trackers, its lowest and its highest value, of K states
// that hold both as `min_state` and `max_state` (aroon's, stochrsi's,
// fisher's, chandelierexit's), gathered and scattered through the two
// sides' own SimdState.
template <std::size_t K>
struct RangeState {
  SimdState<min::Policy, K> min_state;
  SimdState<max::Policy, K> max_state;

  template <class S, std::size_t E>
  static RangeState make(std::span<S* const, E> states) {
    const auto [mins, maxs] = sides(states);
    return {SimdState<min::Policy, K>::make(mins), SimdState<max::Policy, K>::make(maxs)};
  }

  // Every lane's maximum first, then every lane's minimum; states past K are
  // left as they are.
  template <class S, std::size_t E>
  void write_states(std::span<S* const, E> states) const {
    const auto [mins, maxs] = sides(states);
    max_state.write_states(maxs);
    min_state.write_states(mins);
  }

 private:
  // The first K states' trackers, each side's in lane order.
  template <class S, std::size_t E>
  static std::pair<std::array<min::State*, K>, std::array<max::State*, K>> sides(std::span<S* const, E> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer range states than lanes");
    std::pair<std::array<min::State*, K>, std::array<max::State*, K>> s;
    for (std::size_t l = 0; l < K; ++l) {
      s.first[l] = &states[l]->min_state;
      s.second[l] = &states[l]->max_state;
    }
    return s;
  }
};

}  // namespace orvik::indicators::simd_indicators::extreme_states
