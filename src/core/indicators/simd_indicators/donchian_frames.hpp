#pragma once
// What the multi-asset and multi-option frames of donchianchannel and vhf
// share (frames.hpp): everything but the driver. A lane's setting is one
// count: the Donchian window span (the period) or the vhf period.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::donchian_frames {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

// No Donchian lane is warmed up: each starts primed from its first high and
// low (extreme_lanes::primed), so its first bar rescans the whole first
// window and the seeds never reach an output.
struct Channel {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 3;
  using LaneState = extreme_lanes::Range<double>;
  using IndicatorState = indicators::donchianchannel::IndicatorState;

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
};

// Every asset's two length checks, in the caller's order, before the period.
template <class Driver>
struct ChannelAssets : Channel {
  using Settings = std::uint64_t;  // the period

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, p); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }

  static Driver driver(const Settings& p, OptionalOutputs) { return {p}; }
};

// The series against the longest period, then each set's period.
template <class Driver>
struct ChannelOptions : Channel {
  using Params = std::uint64_t;  // the period

  static std::uint64_t min_length(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  // valid_period also turns NaN away, whose window span would wrap.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static Driver driver(OptionalOutputs) { return {}; }
};

// Each vhf lane is seeded on the one-series path (vhf::init_state), which
// writes the lane's first output cell; the kernels write the rest.
struct Filter {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = vhf_simd::Lane<double>;
  using IndicatorState = indicators::vhf::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p + 1, .lookback = p + 1, .lengths = {length - p}, .seeded = 1};
  }

  static LaneState seed(std::uint64_t p, const Inputs<1>& in, const frames::Lines<1>& lines) {
    return vhf_simd::lane(indicators::vhf::init_state(in[0], p, lines[0]));
  }

  static IndicatorState state(std::uint64_t p, const Inputs<1>& in, LaneState&& lane) {
    return IndicatorState::make(vhf_simd::state(lane), in[0], p);
  }
};

// Every asset's length (period + 1, saturating) before the period: a period
// below 1 (NaN included) is InvalidOptions.
template <class Driver>
struct FilterAssets : Filter {
  using Settings = std::uint64_t;  // the period

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }

  static Driver driver(const Settings& p, OptionalOutputs) { return {p}; }
};

// The series against the longest period + 1, then each set's period.
template <class Driver>
struct FilterOptions : Filter {
  using Params = std::uint64_t;  // the period

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }

  // valid_period also turns NaN away, which would count as a period of 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static Driver driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::donchian_frames
