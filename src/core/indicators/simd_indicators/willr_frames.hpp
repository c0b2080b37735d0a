#pragma once
// The checks of willr over any lanes, and its frame descriptions (frames.hpp
// describes the contract) over assets and option sets: a lane starts at the
// bar after its first window, its seed is the one-series seed, and min and
// max keep their first cell (the first window's extremes, which have no
// willr value) for the seeding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// What both forms share: a lane starts at the bar after its first window,
// its windows reach `period` bars back (its rescans need the period - 1
// bars before each bar, and the engine counts from the bar), its seed is
// the one-series seed. LaneState is the one-series state (the lanes in lock
// step) or a Lane (the sweeps).
template <class LaneStateType>
struct Lines : Checks {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = LaneStateType;
  using IndicatorState = core::IndicatorState;
  using Params = std::uint64_t;  // the period
  static constexpr bool kOneSeriesState = std::is_same_v<LaneState, core::State>;

  static Params params(const std::array<double, 1>& set) { return core::period_of(set); }

  static frames::Layout<3> layout(std::uint64_t period, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t bars = length - period;
    frames::Layout<3> l{.warm_up = period, .lookback = period, .lengths = {}};
    l.lengths[willr_simd::kWillr] = bars;
    l.lengths[willr_simd::kMin] = indicator_types::selected(flags, 0) ? bars + 1 : 0;
    l.lengths[willr_simd::kMax] = indicator_types::selected(flags, 1) ? bars + 1 : 0;
    return l;
  }

  static LaneState seed(std::uint64_t period, const indicator_types::Inputs<inputs>& in, const frames::Lines<3>& lines) {
    const core::State s = core::State::init_state(in[willr_simd::kHigh], in[willr_simd::kLow], period,
                                                  lines[willr_simd::kMin], lines[willr_simd::kMax]);
    if constexpr (kOneSeriesState) return s;
    else return extreme_lanes::range(s);
  }

  static IndicatorState state(std::uint64_t period, const indicator_types::Inputs<inputs>& in, LaneState&& lane) {
    core::State s;
    if constexpr (kOneSeriesState) s = lane;
    else s = willr_simd::state(lane);
    return IndicatorState::make(s, in[willr_simd::kHigh], in[willr_simd::kLow], period);
  }
};

// Over assets: the lanes in lock step, Driver built from the period and the
// selection of optional lines.
template <class Driver>
struct ByAssets : Lines<core::State> {
  using Settings = std::uint64_t;

  static Driver driver(std::uint64_t period, indicator_types::OptionalOutputs flags) {
    const willr_simd::Selection s = willr_simd::Selection::of(flags);
    return {period, s.write_optional, s.write_min, s.write_max};
  }
};

// Over option sets: the sweeps (Lane) or the lanes in lock step (the
// one-series state, Driver a willr_simd::Selection).
template <class Driver, class LaneState = Lane>
struct ByOptions : Lines<LaneState> {
  static Driver driver(indicator_types::OptionalOutputs flags) {
    if constexpr (std::is_base_of_v<willr_simd::Selection, Driver>) return Driver{willr_simd::Selection::of(flags)};
    else return {};
  }
};

}  // namespace orvik::indicators::simd_indicators::willr_frames
