#pragma once
// The market facilitation index lanes: nothing is carried from bar to bar
// (an empty lane record), and each bar's value is the one-series formula
// (marketfi::Member::value) over that bar, two lanes to an operation.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"

namespace orvik::indicators::simd_indicators::marketfi_simd {

template <class T>
struct Lane {
  auto fields() { return std::tie(); }
};

// Taps: high, low, volume. Line: marketfi.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 3, 1>(inputs, outputs, states, [](auto&, const auto& x) {
    return std::array{indicators::marketfi::Member::value(x[0], x[1], x[2])};
  });
}

}  // namespace orvik::indicators::simd_indicators::marketfi_simd
