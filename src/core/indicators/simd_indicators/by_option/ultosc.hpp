#pragma once
// Ultimate oscillator of one series set under 2, 4, 8 or 16 option sets: the
// series against the longest long period, then every option set, then the
// one-series calculation per option set in the caller's order.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/ultosc.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::ultosc {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ultosc::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<indicators::ultosc::kInputs>& inputs,
    const std::array<std::array<double, indicators::ultosc::kOptions>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ULTOSC_BY_OPTIONS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::ultosc::IndicatorState>>     \
  indicator_by_options<N>(const indicator_types::Inputs<indicators::ultosc::kInputs>&,                     \
                          const std::array<std::array<double, indicators::ultosc::kOptions>, N>&,          \
                          indicator_types::OptionalOutputs);
ORVIK_ULTOSC_BY_OPTIONS(2)
ORVIK_ULTOSC_BY_OPTIONS(4)
ORVIK_ULTOSC_BY_OPTIONS(8)
ORVIK_ULTOSC_BY_OPTIONS(16)
#undef ORVIK_ULTOSC_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::ultosc
