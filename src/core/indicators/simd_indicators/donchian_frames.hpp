#pragma once
// What the multi-asset and multi-option frames of donchianchannel and vhf
// share (frames.hpp): everything but the checks and the driver. A lane's
// setting is one count: the Donchian window span (period - 1) or the vhf
// period.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::donchian_frames {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

// No Donchian lane is warmed up: each starts from its first high and low
// with trails of period - 1, so its first bar rescans the whole first window
// and the seeds never reach an output.
struct Channel {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 3;
  using LaneState = indicators::donchianchannel::State;
  using IndicatorState = indicators::donchianchannel::IndicatorState;

  static frames::Layout<3> layout(std::uint64_t span, std::size_t length, OptionalOutputs) {
    const std::size_t n = length - span;
    return {.warm_up = span, .lookback = span, .lengths = {n, n, n}};
  }

  static LaneState seed(std::uint64_t span, const Inputs<2>& in, const frames::Lines<3>&) {
    return LaneState::seed(in[0][0], in[1][0], span);
  }

  static IndicatorState state(std::uint64_t span, const Inputs<2>& in, LaneState&& lane) {
    return IndicatorState::make(lane, in[0], in[1], {span + 1, span});
  }
};

// Each vhf lane is seeded on the one-series path (vhf::init_state), which
// writes the lane's first output cell; the kernels write the rest. The frames
// hand the engine a line's cells after its first only through a second,
// longer line (a line longer than line 0 keeps its leading cells for the
// seeding), so a lane carries a placeholder line 0 of the kernels' length
// that no kernel writes and that `drop_placeholders` removes.
struct Filter {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = indicators::vhf::State;
  using IndicatorState = indicators::vhf::IndicatorState;

  // The line the kernels write and the result keeps.
  static constexpr std::size_t kLine = 1;

  static frames::Layout<2> layout(std::uint64_t p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p + 1, .lookback = p + 1, .lengths = {length - p - 1, length - p}};
  }

  static LaneState seed(std::uint64_t p, const Inputs<1>& in, const frames::Lines<2>& lines) {
    return indicators::vhf::init_state(in[0], p, lines[kLine]);
  }

  static IndicatorState state(std::uint64_t p, const Inputs<1>& in, LaneState&& lane) {
    return IndicatorState::make(lane, in[0], p);
  }

  template <class R>
  static R drop_placeholders(R&& result) {
    if (result)
      for (auto& lines : result->outputs) lines.erase(lines.begin());
    return std::forward<R>(result);
  }
};

}  // namespace orvik::indicators::simd_indicators::donchian_frames
