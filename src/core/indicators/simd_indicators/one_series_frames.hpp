#pragma once
// Batch frames of the multi-input oscillators (ultosc, cci, ao, bop): the
// one-series calculation once per asset or option set, so every lane equals
// the one-series call bit for bit, outputs and state alike. The frames own
// the order of the checks: every length first (over assets each asset in the
// caller's order, over option sets the series against the longest minimum),
// then the options, so a short series is reported before a bad option set.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::one_series_frames {

// What a frame over the core `Indicator` returns.
template <auto Indicator, std::size_t I, std::size_t O>
using Result = types::Result<indicator_types::BatchCalculation<decltype(std::declval<typename decltype(Indicator(
    std::declval<const indicator_types::Inputs<I>&>(), std::declval<const std::array<double, O>&>(),
    indicator_types::OptionalOutputs{}))::value_type>().state)>>;

// `Indicator`: the core's indicator(); `min_length(options)`: the shortest
// series those options accept, saturating; `valid(options)`: the option test.
template <auto Indicator, std::size_t I, std::size_t O, std::size_t N, class MinLength, class Valid>
auto by_assets(const frames::Assets<I, N>& assets, const std::array<double, O>& options,
               indicator_types::OptionalOutputs flags, MinLength min_length, Valid valid)
    -> Result<Indicator, I, O> {
  if (auto ok = frames::each_valid(assets, min_length(options)); !ok) return types::fail(ok.error());
  if (!valid(options)) return types::fail(types::IndicatorError::InvalidOptions);
  return frames::each_asset(assets,
                            [&](const indicator_types::Inputs<I>& a) { return Indicator(a, options, flags); });
}

template <auto Indicator, std::size_t I, std::size_t O, std::size_t N, class MinLength, class Valid>
auto by_options(const indicator_types::Inputs<I>& inputs, const frames::OptionSets<O, N>& sets,
                indicator_types::OptionalOutputs flags, MinLength min_length, Valid valid)
    -> Result<Indicator, I, O> {
  std::uint64_t longest = 0;
  for (const auto& set : sets) longest = std::max(longest, min_length(set));
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), longest); !ok)
    return types::fail(ok.error());
  for (const auto& set : sets)
    if (!valid(set)) return types::fail(types::IndicatorError::InvalidOptions);
  return frames::each_option_set(inputs, sets,
                                 [&](const indicator_types::Inputs<I>& in, const std::array<double, O>& set) {
                                   return Indicator(in, set, flags);
                                 });
}

}  // namespace orvik::indicators::simd_indicators::one_series_frames

// Definitions of the declared frames over the core's indicator(),
// min_length() and valid_options(), inside the frame's namespace.
#define ORVIK_DEFINE_ONE_SERIES_BY_ASSETS(CORE)                                                        \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return one_series_frames::by_assets<CORE::indicator>(inputs, options, flags, CORE::min_length,   \
                                                         CORE::valid_options);                       \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS(CORE)

#define ORVIK_DEFINE_ONE_SERIES_BY_OPTIONS(CORE)                                                       \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return one_series_frames::by_options<CORE::indicator>(inputs, options, flags, CORE::min_length,  \
                                                          CORE::valid_options);                      \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS(CORE)

// The same, with the core's own checks on each lane in turn: the first
// failing asset or option set, in the caller's order, decides the error.
#define ORVIK_DEFINE_EACH_BY_ASSETS(CORE)                                                               \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return frames::each_asset(inputs, [&](const indicator_types::Inputs<CORE::kInputs>& a) {          \
      return CORE::indicator(a, options, flags);                                                     \
    });                                                                                              \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS(CORE)

#define ORVIK_DEFINE_EACH_BY_OPTIONS(CORE)                                                              \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return frames::each_option_set(inputs, options,                                                  \
                                   [&](const indicator_types::Inputs<CORE::kInputs>& in,             \
                                       const std::array<double, CORE::kOptions>& set) {              \
                                     return CORE::indicator(in, set, flags);                         \
                                   });                                                               \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS(CORE)
