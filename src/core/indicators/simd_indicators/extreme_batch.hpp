#pragma once
// The batch forms of rolling-extreme indicators whose lanes would share no
// work: each lane's one-series calculation inside the call instead of the
// engine's lanes. A lane of these indicators computes what a separate call
// does (its extremes, alone, by the one-series run) and little beside, so
// the engine's scheduling, rows and staggered starts would only add to it.
// Over assets no two lanes share a window. Lanes of one period over option
// sets share their rows, which pays: such calls keep the engine.
//
// Both forms check as the engine's frame does before any lane runs: every
// asset's series in the caller's order, then the options; or the series
// against the longest option set, then each set. A short or inconsistent
// series is so reported before a bad option, whichever lane holds it, and
// the one-series checks of a call that passed pass too.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "common.hpp"
#include "indicators/simd_indicators/each_lane.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::extreme_batch {

// Whether no two option sets have the same periods (every option as a
// count), so that no two lanes would share their windows.
template <std::size_t M, std::size_t N>
bool distinct_periods(const frames::OptionSets<M, N>& sets) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j) {
      bool same = true;
      for (std::size_t k = 0; k < M; ++k) same = same && common::to_count(sets[i][k]) == common::to_count(sets[j][k]);
      if (same) return false;
    }
  return true;
}

// Each asset's one-series calculation, `one(asset)`, after the checks of
// one option set C (C::min_length and C::check, as frames.hpp describes a
// multi-option description's) over every asset.
template <class C, std::size_t I, std::size_t M, std::size_t N, class One>
auto each_asset(const frames::Assets<I, N>& assets, const std::array<double, M>& options, One&& one)
    -> decltype(frames::each_asset(assets, std::forward<One>(one))) {
  if (auto ok = frames::each_valid(assets, C::min_length(options)); !ok) return types::fail(ok.error());
  if (auto ok = C::check(options); !ok) return types::fail(ok.error());
  return frames::each_asset(assets, std::forward<One>(one));
}

// Each option set's one-series calculation, `one(inputs, set)`, after the
// checks of the multi-option description D where the periods differ;
// `frame()`, the engine's lanes under D, where two sets share them.
template <class D, std::size_t I, std::size_t M, std::size_t N, class One, class Frame>
auto each_set_or(const indicator_types::Inputs<I>& inputs, const frames::OptionSets<M, N>& sets, One&& one,
                 Frame&& frame) -> decltype(frame()) {
  if (!distinct_periods(sets)) return frame();
  if (auto ok = frames::detail::check_options<D>(inputs, std::span<const std::array<double, M>>(sets)); !ok)
    return types::fail(ok.error());
  return frames::each_option_set(inputs, sets, std::forward<One>(one));
}

}  // namespace orvik::indicators::simd_indicators::extreme_batch

// The batch forms of CORE: each lane's one-series calculation (`CORE
// ::indicator`) after the checks of one option set CHECKS over every asset;
// _AS under another name (batch.hpp, ORVIK_DECLARE_BY_ASSETS_AS), beside a
// frame of the lane engine.
#define ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(CORE, CHECKS, FUNCTION)                                       \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return extreme_batch::each_asset<CHECKS>(                                                        \
        inputs, options,                                                                             \
        [&](const indicator_types::Inputs<CORE::kInputs>& a) { return CORE::indicator(a, options, flags); }); \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS_AS(CORE, FUNCTION)
#define ORVIK_DEFINE_EXTREME_BY_ASSETS(CORE, CHECKS) \
  ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(CORE, CHECKS, indicator_by_assets)

// ... and over option sets where they share no periods, else FRAME.
#define ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(CORE, FRAME, FUNCTION)                                       \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return extreme_batch::each_set_or<FRAME>(                                                        \
        inputs, options,                                                                             \
        [&](const indicator_types::Inputs<CORE::kInputs>& in, const std::array<double, CORE::kOptions>& set) { \
          return CORE::indicator(in, set, flags);                                                    \
        },                                                                                           \
        [&] { return frames::by_options<FRAME, N>(inputs, options, flags); });                        \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS_AS(CORE, FUNCTION)
#define ORVIK_DEFINE_EXTREME_BY_OPTIONS(CORE, FRAME) \
  ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(CORE, FRAME, indicator_by_options)
