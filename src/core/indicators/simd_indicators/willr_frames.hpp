#pragma once
// What the multi-asset and multi-option frames of willr share (frames.hpp
// describes the contract): a lane starts at the bar after its first window,
// its seed is the one-series seed, and min and max keep their first cell
// (the first window's extremes, which have no willr value) for the seeding.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::willr_frames {

struct Description {
  static constexpr std::size_t inputs = indicators::willr::kInputs, options = indicators::willr::kOptions,
                               outputs = 3;
  using LaneState = indicators::willr::State;
  using IndicatorState = indicators::willr::IndicatorState;

  // A lane's windows reach `period` bars back: its rescans need the
  // period - 1 bars before each bar, and the engine counts from the bar.
  static frames::Layout<3> layout(std::uint64_t period, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t bars = length - period;
    frames::Layout<3> l{.warm_up = period, .lookback = period, .lengths = {}};
    l.lengths[willr_simd::kWillr] = bars;
    l.lengths[willr_simd::kMin] = indicator_types::selected(flags, 0) ? bars + 1 : 0;
    l.lengths[willr_simd::kMax] = indicator_types::selected(flags, 1) ? bars + 1 : 0;
    return l;
  }

  static LaneState seed(std::uint64_t period, const indicator_types::Inputs<inputs>& in, const frames::Lines<3>& lines) {
    return LaneState::init_state(in[willr_simd::kHigh], in[willr_simd::kLow], period, lines[willr_simd::kMin],
                                 lines[willr_simd::kMax]);
  }

  static IndicatorState state(std::uint64_t period, const indicator_types::Inputs<inputs>& in, LaneState&& lane) {
    return IndicatorState::make(lane, in[willr_simd::kHigh], in[willr_simd::kLow], period);
  }
};

}  // namespace orvik::indicators::simd_indicators::willr_frames
