#pragma once
// The dm lanes (the core's sums and the lane's factor, walked by the
// one-series step dm::Sums::step itself, so every lane's values and final
// state are bit for bit those of the one-series calculation, NaN moves
// included), K dm states side by side, and the taps of the family's lanes.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/di.hpp"
#include "indicators/dm.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::dm_simd {

using State = indicators::dm::State;

template <std::size_t K>
struct SimdState : indicators::dm::Sums<Lanes<K>> {
  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer directional movement states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.dmup.set(j, states[j]->dmup);
      s.dmdown.set(j, states[j]->dmdown);
      s.prev_high.set(j, states[j]->prev_high);
      s.prev_low.set(j, states[j]->prev_low);
    }
    return s;
  }

  // Lane j into states[j], lane by lane; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(j < states.size(), "fewer directional movement states than lanes");
      *states[j] = {this->dmup[j], this->dmdown[j], this->prev_high[j], this->prev_low[j]};
    }
  }
};

// A dm lane: the core's sums and the lane's t.
template <class T>
struct Lane : indicators::dm::Sums<T> {
  T t{};
  auto fields() { return std::tie(this->dmup, this->dmdown, this->prev_high, this->prev_low, t); }
};

inline Lane<double> lane(const State& s, const indicators::di::Multipliers& m) { return {s.sums(), m.first}; }
inline State state(const Lane<double>& l) {
  State s;
  s.store(l);
  return s;
}

// The taps of the family: each lane's [high, low] or [high, low, close] at the run's first bar.
template <std::size_t K, std::size_t I>
lane_walk::TapList<K, I> series_taps(road_train::LaneInputs<K> inputs) {
  return lane_walk::taps_of<K, I>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i].data();
  });
}

// One run of dm: lines [plus_dm, minus_dm]. The sums' fused multiply-adds
// are instructions on the x86-64-v3 level.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  fma_chain::flattened([&] {
    lane_walk::walk<K, Lane>(series_taps<K, 2>(inputs), lane_walk::lines_of<K, 2>(outputs), states,
                             lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
                               s.step(x[0], x[1], s.t);
                               return std::array{s.dmup, s.dmdown};
                             });
  });
}

}  // namespace orvik::indicators::simd_indicators::dm_simd
