#pragma once
// Forecast oscillator of one series under 2, 4, 8 or 16 periods, each period in its
// own lane. Each set's values are those of the one-series calculation within
// the lanes' rounding (linreg_simd.hpp), and do not depend on the other sets.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/fosc_simd.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::fosc {

// A lane's parameter is its period count.
using FoscDriver = linreg_simd::Driver<indicators::fosc::FoscLines, fosc_simd::SimdState, std::uint64_t>;

// Lines [fosc, tsf, linreg, linregslope, linregintercept]; flags 0 to 3 select the
// optional lines, which start a bar before fosc (their first cell comes from the
// scalar warm-up).
// The series is tested against the longest set first, then every period
// (below 1 or NaN: InvalidOptions).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::fosc::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

ORVIK_REGRESSION_BY_OPTIONS(extern, fosc)

}  // namespace orvik::indicators::simd_indicators::by_option::fosc
