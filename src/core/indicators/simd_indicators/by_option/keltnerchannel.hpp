#pragma once
// Keltner channel of one series set under 2, 4, 8 or 16 option sets, each in
// its own lane with its own factors and step. Every set's outputs and state are
// bit for bit those of the one-series calculation under its options.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/keltnerchannel.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::keltnerchannel {

// The series are checked against the longest period (NotEnoughData, then
// InvalidInputs) before any option; then, set by set, a period below 1 or NaN,
// or a step at or below 0, is InvalidOptions. Flags 0, 1 select atr, tr for
// every set.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::keltnerchannel::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_KELTNERCHANNEL_BY_OPTIONS(N)                                                                           \
  extern template types::Result<indicator_types::BatchCalculation<indicators::keltnerchannel::IndicatorState>>       \
  indicator_by_options<N>(const indicator_types::Inputs<3>&, const std::array<std::array<double, 2>, N>&,            \
                          indicator_types::OptionalOutputs);
ORVIK_KELTNERCHANNEL_BY_OPTIONS(2)
ORVIK_KELTNERCHANNEL_BY_OPTIONS(4)
ORVIK_KELTNERCHANNEL_BY_OPTIONS(8)
ORVIK_KELTNERCHANNEL_BY_OPTIONS(16)
#undef ORVIK_KELTNERCHANNEL_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::keltnerchannel
