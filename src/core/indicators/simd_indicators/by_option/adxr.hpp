#pragma once
// ADXR of one series set under 2, 4, 8 or 16 periods, the option sets advanced
// together in lanes. Every set's outputs and state are bit for bit those of
// the one-series calculation under its period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/adxr.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::adxr {

// Fewer highs than the longest period needs (NotEnoughData), unequal series
// (InvalidInputs), then, set by set, a period below 1 or NaN (InvalidOptions).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::adxr::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ADXR_BY_OPTIONS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::adxr::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_ADXR_BY_OPTIONS(2)
ORVIK_ADXR_BY_OPTIONS(4)
ORVIK_ADXR_BY_OPTIONS(8)
ORVIK_ADXR_BY_OPTIONS(16)
#undef ORVIK_ADXR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::adxr
