#pragma once
// The rolling-maximum tracker that max and nine other indicators hold by
// value: the shared tracker (rolling_extreme_state.hpp) on its Highest side,
// under the names the maximum's users know.
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/rolling_extreme_state.hpp"

namespace orvik::indicators::max {

using rolling_extreme::Found;
using Policy = rolling_extreme::Highest;
using State = rolling_extreme::Tracker<Policy>;

inline Found find_max_single(std::span<const double> window) { return rolling_extreme::find_single<Policy>(window); }
// The scan by blocks of B, 4 or 8 (rolling_extreme::find_blocks); the lane
// windows' rolling maximum (ring_buffer/*/mirror_buffer.hpp) rescans with 8.
template <std::size_t B>
Found find_max_simd(std::span<const double> window) {
  static_assert(B == 4 || B == 8, "the block scans come in widths 4 and 8");
  return rolling_extreme::find_blocks<Policy, B>(window);
}
template <std::size_t W>
Found find_max(std::span<const double> window) {
  return rolling_extreme::find<Policy, W>(window);
}
inline Found find_max(std::span<const double> window, std::size_t width) {
  return rolling_extreme::find<Policy>(window, width);
}
template <std::size_t W>
void cycle_max(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
               State& state) {
  rolling_extreme::cycle<Policy, W>(real, period, index, out, state);
}

}  // namespace orvik::indicators::max
