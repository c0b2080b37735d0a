#pragma once
// The DEMA lanes: both stages of a lane and its factor pair, advanced by the
// one-series step, so every lane's values are bit for bit those of the
// one-series calculation.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/dema.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::dema_simd {

template <class T>
struct Lane {
  T ema1{};
  T ema2{};
  T alpha{};
  T decay{};
  auto fields() { return std::tie(ema1, ema2, alpha, decay); }
};

inline Lane<double> lane(const dema::State& s, const ema::Multipliers& m) {
  return {s.ema1, s.ema2, m.first, m.second};
}
inline dema::State state(const Lane<double>& l) { return {l.ema1, l.ema2}; }

// One run of a group: output lines [dema, ema] per lane.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  ema_simd::walk_main<1, 2, K, Lane>(taps, lane_walk::lines_of<K, 2>(outputs), states,
                                    lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
                                      const auto d = dema::step(s.ema1, s.ema2, x[0], s.alpha, s.decay);
                                      return std::array{d, s.ema1};
                                    });
}

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::dema_simd
