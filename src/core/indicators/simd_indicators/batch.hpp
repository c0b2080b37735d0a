#pragma once
// Declarations of every indicator's batch entry points, for 2, 4, 8 and 16
// lanes, from one macro each. A caller declares an indicator's forms with one
// line at file scope (ORVIK_BATCH_FORMS(name), or ORVIK_ASSETS_FORM /
// ORVIK_OPTIONS_FORM where it has one form); by_asset/<name>.cpp and
// by_option/<name>.cpp define the template and name it once in
// ORVIK_DEFINE_* or ORVIK_INSTANTIATE_*. CORE is the indicator's core
// namespace, which names IndicatorState, kInputs and kOptions. This header is
// light on purpose: the Python descriptors include it, the lane engine stays
// out of their translation units.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "types.hpp"

#define ORVIK_BY_ASSETS_SIGNATURE_OF(FUNCTION, PREFIX, CORE, N)                                            \
  PREFIX types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION<N>(                \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>&, const std::array<double, CORE::kOptions>&, \
      indicator_types::OptionalOutputs);

#define ORVIK_BY_OPTIONS_SIGNATURE_OF(FUNCTION, PREFIX, CORE, N)                                           \
  PREFIX types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION<N>(                \
      const indicator_types::Inputs<CORE::kInputs>&, const std::array<std::array<double, CORE::kOptions>, N>&, \
      indicator_types::OptionalOutputs);

#define ORVIK_BY_ASSETS_SIGNATURE(PREFIX, CORE, N) ORVIK_BY_ASSETS_SIGNATURE_OF(indicator_by_assets, PREFIX, CORE, N)
#define ORVIK_BY_OPTIONS_SIGNATURE(PREFIX, CORE, N) ORVIK_BY_OPTIONS_SIGNATURE_OF(indicator_by_options, PREFIX, CORE, N)

#define ORVIK_FOR_EACH_LANE_COUNT(SIGNATURE, PREFIX, CORE) \
  SIGNATURE(PREFIX, CORE, 2) SIGNATURE(PREFIX, CORE, 4) SIGNATURE(PREFIX, CORE, 8) SIGNATURE(PREFIX, CORE, 16)
#define ORVIK_FOR_EACH_LANE_COUNT_OF(SIGNATURE, FUNCTION, PREFIX, CORE)                              \
  SIGNATURE(FUNCTION, PREFIX, CORE, 2) SIGNATURE(FUNCTION, PREFIX, CORE, 4) SIGNATURE(FUNCTION, PREFIX, CORE, 8) \
  SIGNATURE(FUNCTION, PREFIX, CORE, 16)

// At file scope, after the indicator's core header: the forms of
// orvik::indicators::NAME.
#define ORVIK_ASSETS_FORM(NAME)                                      \
  namespace orvik::indicators::simd_indicators::by_asset::NAME {     \
  ORVIK_DECLARE_BY_ASSETS(::orvik::indicators::NAME)                  \
  }
#define ORVIK_OPTIONS_FORM(NAME)                                     \
  namespace orvik::indicators::simd_indicators::by_option::NAME {    \
  ORVIK_DECLARE_BY_OPTIONS(::orvik::indicators::NAME)                 \
  }
#define ORVIK_BATCH_FORMS(NAME) ORVIK_ASSETS_FORM(NAME) ORVIK_OPTIONS_FORM(NAME)
// A multi-asset entry point of another name beside the frame
// (ORVIK_DECLARE_BY_ASSETS_AS below), at file scope.
#define ORVIK_ASSETS_FORM_AS(NAME, FUNCTION)                          \
  namespace orvik::indicators::simd_indicators::by_asset::NAME {     \
  ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::NAME, FUNCTION)     \
  }
#define ORVIK_OPTIONS_FORM_AS(NAME, FUNCTION)                         \
  namespace orvik::indicators::simd_indicators::by_option::NAME {    \
  ORVIK_DECLARE_BY_OPTIONS_AS(::orvik::indicators::NAME, FUNCTION)    \
  }
#define ORVIK_BATCH_FORMS_AS(NAME, ASSETS, OPTIONS) \
  ORVIK_ASSETS_FORM_AS(NAME, ASSETS) ORVIK_OPTIONS_FORM_AS(NAME, OPTIONS)

// Inside namespace by_asset::<name>.
#define ORVIK_DECLARE_BY_ASSETS(CORE)                                                                   \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options,                                             \
      indicator_types::OptionalOutputs optional_outputs = std::nullopt);                             \
  ORVIK_FOR_EACH_LANE_COUNT(ORVIK_BY_ASSETS_SIGNATURE, extern template, CORE)

// Inside namespace by_option::<name>.
#define ORVIK_DECLARE_BY_OPTIONS(CORE)                                                                  \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs optional_outputs = std::nullopt);                             \
  ORVIK_FOR_EACH_LANE_COUNT(ORVIK_BY_OPTIONS_SIGNATURE, extern template, CORE)

// After a hand-written definition of the template, in its .cpp.
#define ORVIK_INSTANTIATE_BY_ASSETS(CORE) ORVIK_FOR_EACH_LANE_COUNT(ORVIK_BY_ASSETS_SIGNATURE, template, CORE)
#define ORVIK_INSTANTIATE_BY_OPTIONS(CORE) ORVIK_FOR_EACH_LANE_COUNT(ORVIK_BY_OPTIONS_SIGNATURE, template, CORE)

// The usual definition: the engine's frame (frames.hpp) over a description.
#define ORVIK_DEFINE_BY_ASSETS(CORE, FRAME)                                                             \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_assets(        \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options, indicator_types::OptionalOutputs flags) {   \
    return frames::by_assets<FRAME, N>(inputs, options, flags);                                      \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_ASSETS(CORE)

#define ORVIK_DEFINE_BY_OPTIONS(CORE, FRAME)                                                            \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> indicator_by_options(       \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs flags) {                                                      \
    return frames::by_options<FRAME, N>(inputs, options, flags);                                     \
  }                                                                                                  \
  ORVIK_INSTANTIATE_BY_OPTIONS(CORE)

// A batch form may have a second entry point beside the frame its
// description names: the path its Python form takes where that path gives
// the same values for less. Declared inside namespace by_asset::<name> (or
// by_option::<name>) under its own name, with the frame's signature, and
// instantiated after its definition.
#define ORVIK_DECLARE_BY_ASSETS_AS(CORE, FUNCTION)                                                      \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const std::array<indicator_types::Inputs<CORE::kInputs>, N>& inputs,                           \
      const std::array<double, CORE::kOptions>& options,                                             \
      indicator_types::OptionalOutputs optional_outputs = std::nullopt);                             \
  ORVIK_FOR_EACH_LANE_COUNT_OF(ORVIK_BY_ASSETS_SIGNATURE_OF, FUNCTION, extern template, CORE)
#define ORVIK_DECLARE_BY_OPTIONS_AS(CORE, FUNCTION)                                                     \
  template <std::size_t N>                                                                           \
  types::Result<indicator_types::BatchCalculation<CORE::IndicatorState>> FUNCTION(                   \
      const indicator_types::Inputs<CORE::kInputs>& inputs,                                          \
      const std::array<std::array<double, CORE::kOptions>, N>& options,                              \
      indicator_types::OptionalOutputs optional_outputs = std::nullopt);                             \
  ORVIK_FOR_EACH_LANE_COUNT_OF(ORVIK_BY_OPTIONS_SIGNATURE_OF, FUNCTION, extern template, CORE)
#define ORVIK_INSTANTIATE_BY_ASSETS_AS(CORE, FUNCTION) \
  ORVIK_FOR_EACH_LANE_COUNT_OF(ORVIK_BY_ASSETS_SIGNATURE_OF, FUNCTION, template, CORE)
#define ORVIK_INSTANTIATE_BY_OPTIONS_AS(CORE, FUNCTION) \
  ORVIK_FOR_EACH_LANE_COUNT_OF(ORVIK_BY_OPTIONS_SIGNATURE_OF, FUNCTION, template, CORE)
