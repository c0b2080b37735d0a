#pragma once
// The batch forms of rolling-extreme indicators whose lanes would share no
// work: each lane's one-series calculation inside the call instead of the
// engine's lanes. A lane of these indicators computes what a separate call
// does (its extremes, alone, by the one-series run) and little beside, so
// the engine's scheduling, rows and staggered starts only added to it
// (16 option sets of periods 14 .. 44 over 2,000 bars: max 1.3-1.4 times
// the separate calls, donchianchannel 1.3, vhf 1.2, aroonosc 1.4, ichimoku
// 1.1; over assets max, min and donchianchannel 1.05-1.2, ichimoku 1.2 over
// 250,000 bars). Lanes of one period over option sets share their rows,
// which pays: such calls keep the engine.
//
// The lanes equal the one-series calculation bit for bit, outputs and saved
// states, so the two give the same results; where a lane's calculation
// fails, the engine's frame runs and reports the error in its own order.
#include <array>
#include <cstddef>
#include <utility>

#include "common.hpp"
#include "indicators/simd_indicators/each_lane.hpp"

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

// Each asset's one-series calculation, `one(asset)`, or `frame()` where one
// fails.
template <std::size_t I, std::size_t N, class One, class Frame>
auto each_asset_or(const frames::Assets<I, N>& assets, One&& one, Frame&& frame) -> decltype(frame()) {
  if (auto r = frames::each_asset(assets, std::forward<One>(one))) return r;
  return frame();
}

// Each option set's one-series calculation, `one(inputs, set)`, where the
// periods differ and none fails; `frame()` otherwise.
template <std::size_t I, std::size_t M, std::size_t N, class One, class Frame>
auto each_set_or(const indicator_types::Inputs<I>& inputs, const frames::OptionSets<M, N>& sets, One&& one,
                 Frame&& frame) -> decltype(frame()) {
  if (distinct_periods(sets))
    if (auto r = frames::each_option_set(inputs, sets, std::forward<One>(one))) return r;
  return frame();
}

}  // namespace orvik::indicators::simd_indicators::extreme_batch

// The batch forms of CORE: each lane's one-series calculation (`core
// ::indicator`) where the lanes would share nothing, else FRAME.
#define ORVIK_DEFINE_EXTREME_BY_ASSETS(CORE, FRAME)                                                     \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return extreme_batch::each_asset_or(                                                             \
        inputs, [&](const indicator_types::Inputs<CORE::kInputs>& a) { return CORE::indicator(a, options, flags); }, \
        [&] { return frames::by_assets<FRAME, N>(inputs, options, flags); });                         \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS(CORE)

#define ORVIK_DEFINE_EXTREME_BY_OPTIONS(CORE, FRAME)                                                    \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return extreme_batch::each_set_or(                                                               \
        inputs, options,                                                                             \
        [&](const indicator_types::Inputs<CORE::kInputs>& in, const std::array<double, CORE::kOptions>& set) { \
          return CORE::indicator(in, set, flags);                                                    \
        },                                                                                           \
        [&] { return frames::by_options<FRAME, N>(inputs, options, flags); });                        \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS(CORE)
