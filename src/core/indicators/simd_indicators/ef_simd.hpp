#pragma once
// The efficiency ratio over K lanes, the lane loop that Kaufman's adaptive
// average shares, and the kernel of both ef drivers. Lane j's window holds
// p_j + 1 values before its run, so lanes with different periods read
// different positions at the same bar. The carried path is formed as
// path + (entering - leaving), the lanes' order, which can differ in the last
// bits from the one-series order (see indicators/ef.hpp); the zero test is a
// mask and gives the one-series ratio. A lane's values never depend on the
// size of its group.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::ef_simd {

// Runs `bars` bars of the K lanes whose windows start at w[j] with periods
// p[j], carrying `path`; calls bar(t, x, ratio) for every bar t.
template <std::size_t K, class Bar>
Lanes<K> run(const std::array<const double*, K>& w, const std::array<std::uint64_t, K>& p, Lanes<K> path,
             std::size_t bars, Bar&& bar) {
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<K> x = Lanes<K>::gather([&](std::size_t j) { return w[j][p[j] + 1 + t]; });
    const Lanes<K> prev = Lanes<K>::gather([&](std::size_t j) { return w[j][p[j] + t]; });
    const Lanes<K> far = Lanes<K>::gather([&](std::size_t j) { return w[j][t + 1]; });
    const Lanes<K> far_prev = Lanes<K>::gather([&](std::size_t j) { return w[j][t]; });
    path = ef::lane_carry(path, x, prev, far, far_prev);
    bar(t, x, ef::ratio(x - far, path));
  }
  return path;
}

// Writes lane j of v into out[j][t].
template <std::size_t K>
inline void put(const std::array<double*, K>& out, std::size_t t, const Lanes<K>& v) {
  for (std::size_t j = 0; j < K; ++j) out[j][t] = v[j];
}

// The kernel of both ef drivers: the K carried paths over one run of `bars`.
template <std::size_t K>
void advance(road_train::LaneStates<double, K> states, road_train::LaneInputs<K> inputs,
             road_train::LaneOutputs<K> outputs, const std::array<std::uint64_t, K>& periods, std::size_t bars) {
  ORVIK_ASSERT(states.size() >= K, "fewer paths than lanes");
  const std::array<double*, K> out = window_lanes::lines(outputs);
  Lanes<K> path = Lanes<K>::gather([&](std::size_t j) { return *states[j]; });
  path = run<K>(window_lanes::windows(inputs, 0), periods, path, bars,
                [&](std::size_t t, const Lanes<K>&, const Lanes<K>& ratio) { put(out, t, ratio); });
  for (std::size_t j = 0; j < K; ++j) *states[j] = path[j];
}

}  // namespace orvik::indicators::simd_indicators::ef_simd
