#pragma once
// The batch forms whose lanes take their window extremes as rows
// (extreme_rows.hpp) beside the frames whose lanes keep their own trackers
// and rescan a window only when its extreme leaves it (stochrsi, fisher,
// chandelierexit, aroon and aroonosc in both forms, ichimoku over option
// sets): declared by one
// line at file scope, after the indicator's core header, for their
// definitions in by_asset/<name>.cpp and by_option/<name>.cpp, the Python
// descriptors that bind them and the tests and benchmarks that hold them
// against the frames. Light, as batch.hpp: no lane engine.
#include "indicators/simd_indicators/batch.hpp"

#define ORVIK_EXTREME_ROWS_ASSETS_FORM(NAME)                                                        \
  namespace orvik::indicators::simd_indicators::by_asset::NAME {                                  \
  ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::NAME, indicator_by_assets_extreme_rows)         \
  }
#define ORVIK_EXTREME_ROWS_OPTIONS_FORM(NAME)                                                       \
  namespace orvik::indicators::simd_indicators::by_option::NAME {                                 \
  ORVIK_DECLARE_BY_OPTIONS_AS(::orvik::indicators::NAME, indicator_by_options_extreme_rows)       \
  }
#define ORVIK_EXTREME_ROWS_FORMS(NAME) ORVIK_EXTREME_ROWS_ASSETS_FORM(NAME) ORVIK_EXTREME_ROWS_OPTIONS_FORM(NAME)

// Their definitions over the rows' frame description FRAME (frames.hpp),
// inside namespace by_asset::<name> or by_option::<name>.
#define ORVIK_DEFINE_EXTREME_ROWS_BY_ASSETS(CORE, FRAME)                                            \
  template <std::size_t N>                                                                         \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets_extreme_rows( \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                          \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {  \
    return frames::by_assets<FRAME, N>(inputs, options, flags);                                     \
  }                                                                                                 \
  ORVIK_INSTANTIATE_BY_ASSETS_AS(CORE, indicator_by_assets_extreme_rows)
#define ORVIK_DEFINE_EXTREME_ROWS_BY_OPTIONS(CORE, FRAME)                                           \
  template <std::size_t N>                                                                         \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options_extreme_rows( \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                         \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                             \
      indicator_types::OptionalOutputs flags) {                                                     \
    return frames::by_options<FRAME, N>(inputs, options, flags);                                    \
  }                                                                                                 \
  ORVIK_INSTANTIATE_BY_OPTIONS_AS(CORE, indicator_by_options_extreme_rows)
