#pragma once
// What the batch-frame descriptions of stddev, bbands and volatility share
// (see frames.hpp for the contract): one period per option set, lengths
// checked before the options, and where a lane starts.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::deviation_frames {

// A calculation needs `Extra` values beyond its period: the window's own
// for stddev and bbands (1), one more price for volatility's first return (2).

inline stddev_simd::Window window(std::uint64_t period) { return {period, 1.0 / static_cast<double>(period)}; }

// Every asset's length first, in the caller's order, then the options
// (`valid`: a period below 1 or NaN, which would count as 0, is invalid).
template <std::uint64_t Extra, std::size_t N>
types::Result<stddev_simd::Window> check_assets(const frames::Assets<1, N>& assets, double period, bool valid) {
  const std::uint64_t p = common::to_count(period);
  if (auto ok = frames::each_long_enough(assets, common::sat_add(p, Extra)); !ok) return types::fail(ok.error());
  if (!valid) return types::fail(types::IndicatorError::InvalidOptions);
  return window(p);
}

// The option half of a multi-asset description with one period.
template <std::uint64_t Extra>
struct PeriodAssets {
  using Settings = stddev_simd::Window;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    return check_assets<Extra>(assets, options[0], common::valid_period(options[0]));
  }
};

// The option-set half of a multi-option description with one period per
// set: the series must serve the longest set before any period is judged.
template <std::uint64_t Extra>
struct PeriodSets {
  using Params = stddev_simd::Window;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), Extra);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return window(common::to_count(set[0])); }
};

// stddev and bbands: the window of `period` values is both the warm-up and
// every run's lookback; each line (the optional ones when selected) holds a
// value from bar `period` on.
template <std::size_t O>
frames::Layout<O> window_layout(std::uint64_t period, std::size_t length, const std::array<bool, O>& selected) {
  frames::Layout<O> l{.warm_up = period, .lookback = period, .lengths = {}};
  for (std::size_t k = 0; k < O; ++k) l.lengths[k] = selected[k] ? length - period : 0;
  return l;
}

// volatility: the warm-up is period + 1 prices, and a run needs no lookback.
inline frames::Layout<1> returns_layout(std::uint64_t period, std::size_t length) {
  return {.warm_up = period + 1, .lookback = 0, .lengths = {length - period - 1}};
}

}  // namespace orvik::indicators::simd_indicators::deviation_frames
