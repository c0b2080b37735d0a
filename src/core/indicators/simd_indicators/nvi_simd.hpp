#pragma once
// The negative volume index lanes: the index and the previous close and
// volume, moved by the one-series step.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/nvi.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"

namespace orvik::indicators::simd_indicators::nvi_simd {

template <class T>
struct Lane {
  T nvi{};
  T close{};
  T volume{};
  auto fields() { return std::tie(nvi, close, volume); }
};

// Taps: close, volume. Line: nvi.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 2, 1>(inputs, outputs, states, [](auto& s, const auto& x) {
    return std::array{volume_index::step<indicators::nvi::kMoves>(s.nvi, s.close, s.volume, x[0], x[1])};
  });
}

}  // namespace orvik::indicators::simd_indicators::nvi_simd
