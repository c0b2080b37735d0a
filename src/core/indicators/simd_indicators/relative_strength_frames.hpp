#pragma once
// What the batch frames of rsi and stochrsi share (see frames.hpp for the
// contract): one period option, judged after the lengths. `MinLength(p)` is
// the indicator's saturating length rule, so a huge period is NotEnoughData.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::relative_strength_frames {

// One period for every asset: every asset's length first, in the caller's
// order; then a period below 1, or NaN (which would count as 0), is
// InvalidOptions.
template <auto MinLength>
struct PeriodAssets {
  static constexpr std::size_t inputs = 1, options = 1;
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, MinLength(p)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
};

// A period per option set, with its RSI factors: the series must serve the
// longest set before any period is judged.
template <auto MinLength>
struct PeriodOptions {
  static constexpr std::size_t inputs = 1, options = 1;
  using Params = ema_simd::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return MinLength(common::to_count(set[0])); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, indicators::rsi::multipliers(p)};
  }
};

// The stochastic RSI's lines [stochrsi, rsi]: the lanes start at bar 2p;
// `rsi` (flag 0) starts at bar p + 1, its first p − 1 cells written by the seed.
inline frames::Layout<2> stochrsi_layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
  return {.warm_up = 2 * p,
          .lookback = 0,
          .lengths = {length - 2 * p, indicator_types::selected(flags, 0) ? length - p - 1 : 0}};
}

}  // namespace orvik::indicators::simd_indicators::relative_strength_frames
