/*
 * Builds, by macro, the declarations for a core: a function template in the lane count N, whose
 * flags default to none, followed by an explicit instantiation line for each supported count. With
 * the prefix extern template, those lines stop an including file from instantiating these counts
 * itself, so one object file in the link must supply them.
 */
#pragma once
// Declarations of the batch frames that run a core's one-series calculation
// once per asset or option set (definitions: one_series_frames.hpp). Each
// frame header names its core and gets indicator_by_assets<N> or
// indicator_by_options<N> for N = 2, 4, 8, 16, with the signatures of
// indicator_types::BatchCalculation.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "types.hpp"

// N series under one shared option set. An explicit instantiation may not carry default arguments,
// so the flags have none here; the parameter types must still match the template's exactly, or the
// line names no template. The semicolon is part of the expansion.
#define ORVIK_ONE_SERIES_BY_ASSETS_SIGNATURE(PREFIX, CORE, N)                                               \
  PREFIX types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets<N>(     \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>&, const std::array<double, CORE::kOptions>&, \
      indicator_types::OptionalOutputs);

// The converse shape: one set of input series, N option sets.
#define ORVIK_ONE_SERIES_BY_OPTIONS_SIGNATURE(PREFIX, CORE, N)                                              \
  PREFIX types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options<N>(    \
      const indicator_types::Inputs<CORE::kInputs>&, const std::array<std::array<double, CORE::kOptions>, N>&, \
      indicator_types::OptionalOutputs);

// SIGNATURE arrives as a bare macro name and expands only once the parentheses follow it here,
// giving four declarations in a row. Another count, say 3, gets no extern line, so a call with it
// compiles but fails to link unless that count is instantiated somewhere.
#define ORVIK_ONE_SERIES_FOR_EACH_LANE_COUNT(SIGNATURE, PREFIX, CORE) \
  SIGNATURE(PREFIX, CORE, 2) SIGNATURE(PREFIX, CORE, 4) SIGNATURE(PREFIX, CORE, 8) SIGNATURE(PREFIX, CORE, 16)

// Inside namespace by_asset::<name>.
#define ORVIK_DECLARE_ONE_SERIES_BY_ASSETS(CORE)                                                       \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options,                                             \
      indicator_types::OptionalOutputs optional_outputs = std::nullopt);                             \
  ORVIK_ONE_SERIES_FOR_EACH_LANE_COUNT(ORVIK_ONE_SERIES_BY_ASSETS_SIGNATURE, extern template, CORE)

// Inside namespace by_option::<name>.
#define ORVIK_DECLARE_ONE_SERIES_BY_OPTIONS(CORE)                                                      \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs optional_outputs = std::nullopt);                             \
  ORVIK_ONE_SERIES_FOR_EACH_LANE_COUNT(ORVIK_ONE_SERIES_BY_OPTIONS_SIGNATURE, extern template, CORE)
