#pragma once
// The volume-weighted average price lanes: the two running sums, moved by the
// one-series step over the typical price as the one-series path rounds it.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/vwap.hpp"

namespace orvik::indicators::simd_indicators::vwap_simd {

template <class T>
struct Lane {
  T pv_sum{};
  T vol_sum{};
  auto fields() { return std::tie(pv_sum, vol_sum); }
};

// Taps: high, low, close, volume. Lines: vwap, typprice (null when not selected).
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 4, 2>(inputs, outputs, states, [](auto& s, const auto& x) {
    const auto typical = indicators::vwap::typical_price(x[0], x[1], x[2]);
    return std::array{indicators::vwap::step(s.pv_sum, s.vol_sum, typical, x[3]), typical};
  });
}

}  // namespace orvik::indicators::simd_indicators::vwap_simd
