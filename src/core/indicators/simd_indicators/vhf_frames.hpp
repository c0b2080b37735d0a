#pragma once
// What the multi-asset and multi-option frames of vhf share. Each lane is
// seeded on the one-series path (vhf::init_state), which writes the lane's
// first output cell; the kernels write the rest. The frames hand the engine
// a line's cells from its first onwards only through a second, longer line
// (frames.hpp: a line longer than line 0 keeps its leading cells for the
// seeding), so a lane carries a placeholder line 0 of the kernels' length
// that no kernel writes and that `drop_placeholders` removes.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::vhf_frames {

// The line the kernels write and the result keeps.
constexpr std::size_t kLine = 1;

inline frames::Layout<2> layout(std::uint64_t p, std::size_t length) {
  return {.warm_up = p + 1, .lookback = p + 1, .lengths = {length - p - 1, length - p}};
}

inline indicators::vhf::State seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
  return indicators::vhf::init_state(in[0], p, lines[kLine]);
}

template <class R>
R drop_placeholders(R&& result) {
  if (result)
    for (auto& lines : result->outputs) lines.erase(lines.begin());
  return std::forward<R>(result);
}

}  // namespace orvik::indicators::simd_indicators::vhf_frames
