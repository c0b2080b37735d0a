#pragma once
// The positive volume index lanes: the index and the previous close and
// volume, moved by the one-series step.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/pvi.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"

namespace orvik::indicators::simd_indicators::pvi_simd {

template <class T>
struct Lane {
  T pvi{};
  T close{};
  T volume{};
  auto fields() { return std::tie(pvi, close, volume); }
};

// Taps: close, volume. Line: pvi.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 2, 1>(inputs, outputs, states, [](auto& s, const auto& x) {
    return std::array{volume_index::step<indicators::pvi::kMoves>(s.pvi, s.close, s.volume, x[0], x[1])};
  });
}

}  // namespace orvik::indicators::simd_indicators::pvi_simd
