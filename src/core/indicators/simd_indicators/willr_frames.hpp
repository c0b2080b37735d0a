#pragma once
// The checks of willr over any lanes, and its frame description (frames.hpp
// describes the contract) over option sets: a lane starts at the bar after
// its first window, its seed is the one-series seed, and min and max keep
// their first cell (the first window's extremes, which have no willr value)
// for the seeding.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::willr_frames {

namespace core = indicators::willr;
using Lane = willr_simd::Lane<double>;

// One option set's checks: the series against period + 1 (one bar for a
// period below 1 or NaN), then the period.
struct Checks {
  static std::uint64_t min_length(const std::array<double, 1>& set) { return core::min_length(core::period_of(set)); }

  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
};

template <class Driver>
struct ByOptions : Checks {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = std::uint64_t;  // the period

  static Params params(const std::array<double, 1>& set) { return core::period_of(set); }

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

  static Lane seed(std::uint64_t period, const indicator_types::Inputs<inputs>& in, const frames::Lines<3>& lines) {
    return extreme_lanes::range(core::State::init_state(in[willr_simd::kHigh], in[willr_simd::kLow], period,
                                                    lines[willr_simd::kMin], lines[willr_simd::kMax]));
  }

  static IndicatorState state(std::uint64_t period, const indicator_types::Inputs<inputs>& in, Lane&& lane) {
    return IndicatorState::make(willr_simd::state(lane), in[willr_simd::kHigh], in[willr_simd::kLow], period);
  }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::willr_frames
