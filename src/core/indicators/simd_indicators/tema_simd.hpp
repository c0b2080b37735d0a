#pragma once
// The TEMA lanes: the three stages of a lane and its factor pair, advanced by
// the one-series step, so every lane's values are bit for bit those of the
// one-series calculation. TRIX's lanes are the same record under its own step.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/tema.hpp"

namespace orvik::indicators::simd_indicators::tema_simd {

template <class T>
struct Lane {
  T ema1{};
  T ema2{};
  T ema3{};
  T alpha{};
  T decay{};
  auto fields() { return std::tie(ema1, ema2, ema3, alpha, decay); }
};

// The lane record over K lanes at once, in both batch forms (TRIX's too).
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

inline Lane<double> lane(const tema::State& s, const ema::Multipliers& m) {
  return {s.dema_state.ema1, s.dema_state.ema2, s.ema3, m.first, m.second};
}
inline tema::State state(const Lane<double>& l) { return {{l.ema1, l.ema2}, l.ema3}; }

// Walks a run of a group with `step(lane, x)`, which returns the lines' values.
template <std::size_t K, std::size_t Lines, class Step>
void walk(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
          road_train::LaneStates<Lane<double>, K> states, Step&& step) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  ema_simd::walk_main<1, 2, K, Lane>(taps, lane_walk::lines_of<K, Lines>(outputs), states,
                                     lane_walk::run_of<K>(outputs), [&](auto& s, const auto& x) { return step(s, x[0]); });
}

// One run of a group: output lines [tema, dema, ema] per lane.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  walk<K, 3>(inputs, outputs, states, [](auto& s, const auto& x) {
    auto d = x;
    const auto t = tema::step(s.ema1, s.ema2, s.ema3, x, s.alpha, s.decay, d);
    return std::array{t, d, s.ema1};
  });
}

}  // namespace orvik::indicators::simd_indicators::tema_simd
