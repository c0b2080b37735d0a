#pragma once
// The checks of `max` and `min` over any lanes, and their frame
// descriptions (frames.hpp). No lane is seeded on the one-series path: each
// starts from {first value, trail = period - 1}, so its first bar expires
// and its whole first window is rescanned; the primed extreme never reaches
// an output. A lane is the one-series tracker itself, which the asset
// kernel (extreme_asset_kernel.hpp) or the option kernel
// (extreme_option_kernel.hpp) steps in lane vectors; or, over option sets,
// one tracker as a lane record (extreme_lanes::Track) that a driver walks
// with extreme_simd::run, its extremes as rows, and the one-series rescans.
// Whichever it is, every lane is the one-series calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/rolling_extreme.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::extreme_frames {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
using Lane = extreme_lanes::Track<double>;

// The primed lane of a window of `span` values.
inline Lane primed(const Inputs<1>& in, std::uint64_t span) { return {in[0][0], static_cast<double>(span - 1)}; }

// One option set's checks: the series against the period, then the period.
// valid_period also turns NaN away, whose lookback would wrap and whose
// output would be longer than the series.
struct Checks {
  static std::uint64_t min_length(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
};

// Over assets: one period for every lane, carried by the driver
// (max_simd.hpp's MaxDriver, min_simd.hpp's MinDriver), which steps the
// one-series trackers themselves as lane vectors. Every asset's length is
// checked before the period, as the frame's standard order has it.
template <class CoreSide, class Driver>
struct ByAssets : Checks {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = typename CoreSide::State;
  using IndicatorState = rolling_extreme::IndicatorState<CoreSide>;
  using Settings = rolling_extreme::Periods;  // (period, period - 1)

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, min_length(options)); !ok) return types::fail(ok.error());
    if (auto ok = Checks::check(options); !ok) return types::fail(ok.error());
    const std::uint64_t p = min_length(options);
    return Settings{p, p - 1};
  }

  static frames::Layout<1> layout(const Settings& s, std::size_t length, OptionalOutputs) {
    return {.warm_up = s.second, .lookback = s.second, .lengths = {length - s.second}};
  }

  static LaneState seed(const Settings& s, const Inputs<1>& in, const frames::Lines<1>&) {
    LaneState t{};
    t.extreme() = in[0][0];
    t.trail = s.second;
    return t;
  }

  static Driver driver(const Settings& s, OptionalOutputs) { return Driver{s}; }

  static IndicatorState state(const Settings& s, const Inputs<1>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], lane, s);
  }
};

// Over option sets a lane's parameter is its lookback, period - 1.
template <class CoreSide, class Driver>
struct OptionLanes : Checks {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using IndicatorState = rolling_extreme::IndicatorState<CoreSide>;
  using Params = std::uint64_t;  // the lookback, period - 1

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]) - 1; }

  static frames::Layout<1> layout(const Params& b, std::size_t length, OptionalOutputs) {
    return {.warm_up = b, .lookback = b, .lengths = {length - b}};
  }

  static Driver driver(OptionalOutputs) { return {}; }
};

// Each lane the one-series tracker, stepped by the multi-option driver
// (max_simd.hpp's by_option::max::MaxDriver, min_simd.hpp's
// by_option::min::MinDriver).
template <class CoreSide, class Driver>
struct ByOptions : OptionLanes<CoreSide, Driver> {
  using LaneState = typename CoreSide::State;
  using typename OptionLanes<CoreSide, Driver>::IndicatorState;

  static LaneState seed(const std::uint64_t& b, const Inputs<1>& in, const frames::Lines<1>&) {
    LaneState t{};
    t.extreme() = in[0][0];
    t.trail = b;
    return t;
  }

  static IndicatorState state(const std::uint64_t& b, const Inputs<1>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], lane, {b + 1, b});
  }
};

// Each lane a tracker record that a driver walks as rows (extreme_simd::run).
template <class CoreSide, class Driver>
struct RowsByOptions : OptionLanes<CoreSide, Driver> {
  using LaneState = Lane;
  using typename OptionLanes<CoreSide, Driver>::IndicatorState;

  static Lane seed(const std::uint64_t& b, const Inputs<1>& in, const frames::Lines<1>&) { return primed(in, b + 1); }

  static IndicatorState state(const std::uint64_t& b, const Inputs<1>& in, Lane&& lane) {
    return IndicatorState::make(in[0], extreme_lanes::tracker<extreme_lanes::SideOf<typename CoreSide::State>>(lane), {b + 1, b});
  }
};

}  // namespace orvik::indicators::simd_indicators::extreme_frames
