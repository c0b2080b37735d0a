#pragma once
// The high-pass filter in lanes: K highpass::State values side by side, and
// the record the lane walk advances. Every lane runs highpass::step, the
// one-series step itself, so its values and final state are bit for bit
// those of the one-series calculation.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/highpass.hpp"
#include "indicators/simd_indicators/fma_target.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::highpass_simd {

using State = indicators::highpass::State;
using Multipliers = indicators::highpass::Multipliers;

// K states side by side, for indicators that embed a highpass::State and
// advance K of them together.
template <std::size_t K>
struct SimdState {
  Lanes<K> y1 = Lanes<K>::zero();
  Lanes<K> prev_real = Lanes<K>::zero();

  // Lane j from states[j]; entries past K are not read.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer high-pass states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.y1.set(j, states[j]->y1);
      s.prev_real.set(j, states[j]->prev_real);
    }
    return s;
  }

  // Lane j into states[j] for every state given (at most K).
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more high-pass states than lanes");
    for (std::size_t j = 0; j < states.size(); ++j) *states[j] = {y1[j], prev_real[j]};
  }

  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& a1, const Lanes<K>& g) {
    return indicators::highpass::step(y1, prev_real, x, a1, g);
  }
};

// What the lane walk advances for one lane: the filter and its multipliers.
template <class T>
struct Lane {
  T y1{};
  T prev_real{};
  T a1{};
  T g{};
  auto fields() { return std::tie(y1, prev_real, a1, g); }
};

inline Lane<double> lane_of(const State& s, const Multipliers& m) { return {s.y1, s.prev_real, m.first, m.second}; }
inline State state_of(const Lane<double>& l) { return {l.y1, l.prev_real}; }

// One run of a lane group from its taps into line 0, compiled into whichever
// fma_target clone calls it.
template <std::size_t K>
void advance(const lane_walk::TapList<K, 1>& taps, const lane_walk::LineList<K, 1>& lines,
             road_train::LaneStates<Lane<double>, K> states, std::size_t run) {
  lane_walk::walk<K, Lane>(taps, lines, states, run, [](auto& s, const auto& x) {
    return std::array{indicators::highpass::step(s.y1, s.prev_real, x[0], s.a1, s.g)};
  });
}

// One run of a lane group. Each lane reads its own series, or lane 0's when
// `shared` (all option sets stand at the same bar of the one series).
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, bool shared) {
  const auto taps = lane_walk::taps_of<K, 1>(
      inputs, [&](std::size_t, std::size_t, road_train::InList in) { return (shared ? inputs[0] : in)[0].data(); });
  const auto lines = lane_walk::lines_of<K, 1>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  fma_target::dispatch([&] { advance<K>(taps, lines, states, bars); });
}

}  // namespace orvik::indicators::simd_indicators::highpass_simd
