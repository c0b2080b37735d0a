#pragma once
// Aroon oscillator of one series set under 2, 4, 8 or 16 periods, the option
// sets advanced together in lanes that share each bar. On data without NaN
// every set's lines and state are those of the one-series calculation with
// its period, bit for bit.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::aroonosc {

using AroonoscDriver = aroon_simd::OptionsDriver<indicators::aroonosc::OscLines>;

// The series against the longest period first (NotEnoughData, InvalidInputs),
// then each set's period in the caller's order (below 1 or NaN: InvalidOptions).
// Flag 0 selects aroon_down, flag 1 aroon_up, for every set.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::aroonosc::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<2>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_AROONOSC_BY_OPTIONS(N)                                                                      \
  extern template types::Result<indicator_types::BatchCalculation<indicators::aroonosc::IndicatorState>>  \
  indicator_by_options<N>(const indicator_types::Inputs<2>&, const std::array<std::array<double, 1>, N>&, \
      indicator_types::OptionalOutputs);
ORVIK_AROONOSC_BY_OPTIONS(2)
ORVIK_AROONOSC_BY_OPTIONS(4)
ORVIK_AROONOSC_BY_OPTIONS(8)
ORVIK_AROONOSC_BY_OPTIONS(16)
#undef ORVIK_AROONOSC_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::aroonosc
