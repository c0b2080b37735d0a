#pragma once
// The checks of donchianchannel and vhf over any lanes, and their frame
// descriptions (frames.hpp) but for the driver: `Channel` and `Filter` over
// the core's own states (donchianchannel::State, vhf::State) for both forms,
// their drivers stepping the trackers in lanes; `ChannelOptions` and
// `FilterOptions` over the rows' lane records (extreme_lanes.hpp) for option
// sets. A lane's parameter is one count: the Donchian window span (period -
// 1) or period in Channel, the period in the others, or the vhf period.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::donchian_frames {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

// One option set's checks of donchianchannel: max's and min's (its two
// series against the period, then the period).
using ChannelChecks = extreme_frames::Checks;

// Both forms of the channel over its own state, a lane's parameter its
// window span s = period - 1. No lane is warmed up: each is seeded from its
// first high and low with both trails at s (donchianchannel::State::seed),
// so its first bar rescans the whole first window and the seeds never reach
// an output. Over assets the driver carries the one span.
template <class Driver>
struct Channel : ChannelChecks {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 3;
  using LaneState = indicators::donchianchannel::State;
  using IndicatorState = indicators::donchianchannel::IndicatorState;
  using Params = std::uint64_t;  // the window span, period - 1
  using Settings = Params;

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]) - 1; }

  static frames::Layout<3> layout(std::uint64_t s, std::size_t length, OptionalOutputs) {
    const std::size_t n = length - s;
    return {.warm_up = s, .lookback = s, .lengths = {n, n, n}};
  }

  static LaneState seed(std::uint64_t s, const Inputs<2>& in, const frames::Lines<3>&) {
    return LaneState::seed(in[0][0], in[1][0], s);
  }

  static IndicatorState state(std::uint64_t s, const Inputs<2>& in, LaneState&& lane) {
    return IndicatorState::make(lane, in[0], in[1], {s + 1, s});
  }

  static Driver driver(OptionalOutputs) { return {}; }
  static Driver driver(std::uint64_t s, OptionalOutputs) { return {s}; }
};

// No Donchian lane is warmed up: each starts primed from its first high and
// low (extreme_lanes::primed), so its first bar rescans the whole first
// window and the seeds never reach an output.
template <class Driver>
struct ChannelOptions : ChannelChecks {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 3;
  using LaneState = extreme_lanes::Range<double>;
  using IndicatorState = indicators::donchianchannel::IndicatorState;
  using Params = std::uint64_t;  // the period

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static frames::Layout<3> layout(std::uint64_t span, std::size_t length, OptionalOutputs) {
    const std::size_t n = length - span + 1;
    return {.warm_up = span - 1, .lookback = span - 1, .lengths = {n, n, n}};
  }

  static LaneState seed(std::uint64_t span, const Inputs<2>& in, const frames::Lines<3>&) {
    return extreme_lanes::primed(in[1][0], in[0][0], span);
  }

  static IndicatorState state(std::uint64_t span, const Inputs<2>& in, LaneState&& lane) {
    indicators::donchianchannel::State s;
    extreme_lanes::put_range(lane, s);
    return IndicatorState::make(s, in[0], in[1], {span, span - 1});
  }

  static Driver driver(OptionalOutputs) { return {}; }
};

// One option set's checks of vhf: the series against period + 1
// (saturating), then the period. valid_period also turns NaN away, which
// would count as a period of 0.
struct FilterChecks {
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
};

// Both forms of the filter over its own state, a lane's parameter its
// period. Each lane is seeded on the one-series path (vhf::init_state),
// which writes the lane's first output cell; the kernels write the rest.
// Over assets the driver carries the one period.
template <class Driver>
struct Filter : FilterChecks {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = indicators::vhf::State;
  using IndicatorState = indicators::vhf::IndicatorState;
  using Params = std::uint64_t;  // the period
  using Settings = Params;

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p + 1, .lookback = p + 1, .lengths = {length - p}, .seeded = 1};
  }

  static LaneState seed(std::uint64_t p, const Inputs<1>& in, const frames::Lines<1>& lines) {
    return indicators::vhf::init_state(in[0], p, lines[0]);
  }

  static IndicatorState state(std::uint64_t p, const Inputs<1>& in, LaneState&& lane) {
    return IndicatorState::make(lane, in[0], p);
  }

  static Driver driver(OptionalOutputs) { return {}; }
  static Driver driver(std::uint64_t p, OptionalOutputs) { return {p}; }
};

// Each vhf lane is seeded on the one-series path (vhf::init_state), which
// writes the lane's first output cell; the kernels write the rest.
template <class Driver>
struct FilterOptions : FilterChecks {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = vhf_simd::Lane<double>;
  using IndicatorState = indicators::vhf::IndicatorState;
  using Params = std::uint64_t;  // the period

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p + 1, .lookback = p + 1, .lengths = {length - p}, .seeded = 1};
  }

  static LaneState seed(std::uint64_t p, const Inputs<1>& in, const frames::Lines<1>& lines) {
    return vhf_simd::lane(indicators::vhf::init_state(in[0], p, lines[0]));
  }

  static IndicatorState state(std::uint64_t p, const Inputs<1>& in, LaneState&& lane) {
    return IndicatorState::make(vhf_simd::state(lane), in[0], p);
  }

  static Driver driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::donchian_frames
