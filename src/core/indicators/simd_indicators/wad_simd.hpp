#pragma once
// The Williams accumulation/distribution lanes: the previous close and the
// running total, moved by the one-series step.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/wad.hpp"

namespace orvik::indicators::simd_indicators::wad_simd {

template <class T>
struct Lane {
  T prev_close{};
  T wad{};
  auto fields() { return std::tie(prev_close, wad); }
};

// Taps: high, low, close. Line: wad.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 3, 1>(inputs, outputs, states, [](auto& s, const auto& x) {
    return std::array{indicators::wad::step(s.prev_close, s.wad, x[0], x[1], x[2])};
  });
}

}  // namespace orvik::indicators::simd_indicators::wad_simd
