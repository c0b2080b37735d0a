#pragma once
// The on-balance volume lanes: the running total and the previous close,
// moved by the one-series step.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/obv.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"

namespace orvik::indicators::simd_indicators::obv_simd {

template <class T>
struct Lane {
  T obv{};
  T prev_close{};
  auto fields() { return std::tie(obv, prev_close); }
};

// Taps: close, volume. Line: obv.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 2, 1>(inputs, outputs, states, [](auto& s, const auto& x) {
    return std::array{indicators::obv::step(s.obv, s.prev_close, x[0], x[1])};
  });
}

}  // namespace orvik::indicators::simd_indicators::obv_simd
