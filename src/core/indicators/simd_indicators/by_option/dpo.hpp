#pragma once
// Detrended price oscillator of one series under 2, 4, 8 or 16 periods, each
// period in its own lane. Every set's outputs and state are bit for bit those
// of the one-series calculation under that period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/dpo.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::dpo {

// The series' length (for the longest period) is checked before any period,
// unlike the one-series call.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::dpo::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<indicators::dpo::kInputs>& inputs,
    const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_DPO_BY_OPTIONS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::dpo::IndicatorState>>    \
  indicator_by_options<N>(const indicator_types::Inputs<indicators::dpo::kInputs>&,                   \
                          const std::array<std::array<double, 1>, N>&, indicator_types::OptionalOutputs);
ORVIK_DPO_BY_OPTIONS(2)
ORVIK_DPO_BY_OPTIONS(4)
ORVIK_DPO_BY_OPTIONS(8)
ORVIK_DPO_BY_OPTIONS(16)
#undef ORVIK_DPO_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::dpo
