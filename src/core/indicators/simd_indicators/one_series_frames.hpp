#pragma once
// Batch forms that run the one-series calculation once per asset or option
// set, so every lane equals the one-series call bit for bit, outputs and
// state alike. The core's own checks run on each lane in turn: the first
// failing asset or option set, in the caller's order, decides the error.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/each_lane.hpp"
#include "types.hpp"

// Definitions of the declared forms over the core's indicator(), inside the
// frame's namespace; _AS under another name (batch.hpp,
// ORVIK_DECLARE_BY_ASSETS_AS), beside a frame of the lane engine.
#define ORVIK_DEFINE_EACH_BY_ASSETS_AS(CORE, FUNCTION)                                                  \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return frames::each_asset(inputs, [&](const indicator_types::Inputs<CORE::kInputs>& a) {          \
      return CORE::indicator(a, options, flags);                                                     \
    });                                                                                              \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS_AS(CORE, FUNCTION)
#define ORVIK_DEFINE_EACH_BY_ASSETS(CORE) ORVIK_DEFINE_EACH_BY_ASSETS_AS(CORE, indicator_by_assets)

// Beside a frame of the lane engine whose checks differ from the core's:
// the frame (indicator_by_assets) where LANES (an expression over
// `options`) holds, else each asset's one-series call after the frame's
// own checks of every asset (FRAME's, frames.hpp), so both paths refuse
// alike.
#define ORVIK_DEFINE_LANES_OR_EACH_BY_ASSETS_AS(CORE, FRAME, FUNCTION, LANES)                        \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    if (LANES) return indicator_by_assets<N>(inputs, options, flags);                                \
    if (auto ok = frames::detail::check_assets<FRAME, N>(inputs, options, flags); !ok)               \
      return types::fail(ok.error());                                                                \
    return frames::each_asset(inputs, [&](const indicator_types::Inputs<CORE::kInputs>& a) {         \
      return CORE::indicator(a, options, flags);                                                     \
    });                                                                                              \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS_AS(CORE, FUNCTION)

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
