#pragma once
// QStick of one series under 2, 4, 8 or 16 periods: the one-series calculation
// once per option set, in the caller's order. The first failing set decides
// the error, with the core's checks in the core's order, and no partial
// result is returned.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/qstick.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::qstick {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::qstick::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<indicators::qstick::kInputs>& inputs,
    const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_QSTICK_BY_OPTIONS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::qstick::IndicatorState>>    \
  indicator_by_options<N>(const indicator_types::Inputs<indicators::qstick::kInputs>&,                   \
                          const std::array<std::array<double, 1>, N>&, indicator_types::OptionalOutputs);
ORVIK_QSTICK_BY_OPTIONS(2)
ORVIK_QSTICK_BY_OPTIONS(4)
ORVIK_QSTICK_BY_OPTIONS(8)
ORVIK_QSTICK_BY_OPTIONS(16)
#undef ORVIK_QSTICK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::qstick
