#pragma once
// Normalised average true range of one series set under 2, 4, 8 or 16
// periods, each period in its own lane with its own factor pair. Every set's outputs and
// state are bit for bit those of the one-series calculation under its period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::natr {

// Each lane's factor pair comes with its parameters; lines [natr, atr, tr].
using NatrDriver = atr_simd::OptionsDriver<atr_simd::Lines::Natr>;

// The series are checked against the longest period (NotEnoughData, then
// InvalidInputs) before any period; a period below 1 or NaN is then
// InvalidOptions. Flags 0 and 1 select `atr` and `tr` for every set.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::natr::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_NATR_BY_OPTIONS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::natr::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_NATR_BY_OPTIONS(2)
ORVIK_NATR_BY_OPTIONS(4)
ORVIK_NATR_BY_OPTIONS(8)
ORVIK_NATR_BY_OPTIONS(16)
#undef ORVIK_NATR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::natr
