#pragma once
// Time series forecast of one series under 2, 4, 8 or 16 periods, each period in its
// own lane. Each set's values are those of the one-series calculation within
// the lanes' rounding (linreg_simd.hpp), and do not depend on the other sets.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/tsf.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::tsf {

// A lane's parameter is its period count.
using TsfDriver = linreg_simd::Driver<indicators::tsf::TsfLines, linreg_simd::SimdState, std::uint64_t>;

// Lines [tsf, linreg, linregslope, linregintercept]; flags 0 to 2 select the optional lines.
// The series is tested against the longest set first, then every period
// (below 1 or NaN: InvalidOptions).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::tsf::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

ORVIK_REGRESSION_BY_OPTIONS(extern, tsf)

}  // namespace orvik::indicators::simd_indicators::by_option::tsf
