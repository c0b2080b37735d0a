#include "indicators/simd_indicators/by_option/linreg.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::linreg {

namespace core = indicators::linreg;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<regression_frames::OptionsFrame<core::LinregLines, LinregDriver>, N>(inputs, options,
                                                                                             optional_outputs);
}

ORVIK_REGRESSION_BY_OPTIONS(, linreg)

}  // namespace orvik::indicators::simd_indicators::by_option::linreg
