#pragma once
// K rolling-extreme trackers held as lane vectors while a kernel steps them
// together: lane l's extreme and trail in lane l of two K-wide vectors. A
// kernel gathers its group's trackers once at its start (`make`) and
// scatters them once at its end (`write_states`), so its bars touch lane
// vectors only. max_simd.hpp and min_simd.hpp name the two sides; the lane
// states of the indicators that embed a max or min tracker scatter theirs
// through the same `write_states`.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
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

// The trackers that K records hold as their member `member`, as the list
// SimdState gathers from and scatters into: a lane state whose records embed
// a minimum and a maximum tracker (donchianchannel, vhf) goes through
// SimdState side by side. The list holds one tracker per record given, at
// most K, so that a short list of records stays short.
template <std::size_t K, class Record, class Tracker>
class Members {
 public:
  Members(std::span<Record* const> records, Tracker Record::*member) : count_(std::min(K, records.size())) {
    for (std::size_t l = 0; l < count_; ++l) at_[l] = &(records[l]->*member);
  }
  operator std::span<Tracker* const>() const { return {at_.data(), count_}; }

 private:
  std::array<Tracker*, K> at_{};
  std::size_t count_;
};

}  // namespace orvik::indicators::simd_indicators::extreme_states
