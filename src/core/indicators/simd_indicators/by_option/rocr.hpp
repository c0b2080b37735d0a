#pragma once
// Rate of change ratio of one series under 2, 4, 8 or 16 periods, each period
// in its own lane. Every set's output and state are bit for bit those of the
// one-series calculation under that period.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/rocr.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::rocr {

// The series' length (for the longest period) is checked before any period,
// unlike the one-series call.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::rocr::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<indicators::rocr::kInputs>& inputs,
    const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ROCR_BY_OPTIONS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::rocr::IndicatorState>>    \
  indicator_by_options<N>(const indicator_types::Inputs<indicators::rocr::kInputs>&,                   \
                          const std::array<std::array<double, 1>, N>&, indicator_types::OptionalOutputs);
ORVIK_ROCR_BY_OPTIONS(2)
ORVIK_ROCR_BY_OPTIONS(4)
ORVIK_ROCR_BY_OPTIONS(8)
ORVIK_ROCR_BY_OPTIONS(16)
#undef ORVIK_ROCR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::rocr
