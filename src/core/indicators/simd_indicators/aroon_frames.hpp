#pragma once
// The frame descriptions (frames.hpp) of aroon and aroonosc over assets and
// over option sets. L, the indicator's lines (aroon::AroonLines,
// aroonosc::OscLines), gives the seed and the line lengths: aroon starts each
// lane from the expired seed, aroonosc from the extremes of its first period
// bars.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common.hpp"
#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::aroon_frames {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
namespace core = indicators::aroon;

// A lane's period and multiplier 100 / period.
struct Scale {
  std::uint64_t period = 0;
  double multiplier = 0.0;
};

inline Scale scale_of(double period) {
  const std::uint64_t p = common::to_count(period);
  return {p, 100.0 / static_cast<double>(p)};
}

// What both descriptions share once a lane's period is known. A lane is the
// one-series State where `Own` (the lanes' own trackers, aroon_simd::walk),
// else the rows' record aroon_simd::Lane (aroon_simd::run).
template <class L, bool Own = false>
struct Lane {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = L::outputs;
  using LaneState = std::conditional_t<Own, core::State, aroon_simd::Lane<double>>;
  using IndicatorState = core::Record<L>;

  // A lane's windows reach `period` bars back; its first computed bar is bar p.
  static frames::Layout<outputs> layout(const Scale& s, std::size_t length, OptionalOutputs flags) {
    return {.warm_up = s.period, .lookback = s.period, .lengths = L::lengths(length - s.period, flags)};
  }

  static LaneState seed(const Scale& s, const Inputs<inputs>& in, const frames::Lines<outputs>&) {
    if constexpr (Own) return L::seed(in[0], in[1], s.period);
    else return aroon_simd::lane(L::seed(in[0], in[1], s.period), s.period, s.multiplier);
  }

  static IndicatorState state(const Scale& s, const Inputs<inputs>& in, LaneState&& lane) {
    if constexpr (Own) return IndicatorState::make(in[0], in[1], lane, s.multiplier, s.period);
    else return IndicatorState::make(in[0], in[1], aroon_simd::state(lane), s.multiplier, s.period);
  }
};

// Every asset's two length checks, in the caller's order, before the period:
// a period below 1 (or NaN) is InvalidOptions only when every asset is long
// enough for its count; NaN is refused, never run as a count of 0. A driver
// that carries more than the period makes itself: Driver::of(scale, flags).
template <class L, class Driver, bool Own = false>
struct ByAssets : Lane<L, Own> {
  using Settings = Scale;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<core::kInputs, N>& assets,
                                       const std::array<double, core::kOptions>& options, OptionalOutputs) {
    const Scale s = scale_of(options[0]);
    if (auto ok = frames::each_valid(assets, core::min_length(s.period)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return s;
  }

  static Driver driver(const Settings& s, OptionalOutputs flags) {
    if constexpr (requires { Driver::of(s, flags); }) return Driver::of(s, flags);
    else return {s.period};
  }
};

// The series against the longest set's p + 1, then each set's period. A
// driver that carries the selection makes itself: Driver::of(flags).
template <class L, class Driver, bool Own = false>
struct ByOptions : Lane<L, Own> {
  using Params = Scale;

  static std::uint64_t min_length(const std::array<double, core::kOptions>& set) {
    return core::min_length(common::to_count(set[0]));
  }

  static types::Result<void> check(const std::array<double, core::kOptions>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, core::kOptions>& set) { return scale_of(set[0]); }

  static Driver driver(OptionalOutputs flags) {
    if constexpr (requires { Driver::of(flags); }) return Driver::of(flags);
    else return {};
  }
};

}  // namespace orvik::indicators::simd_indicators::aroon_frames
