#include "indicators/simd_indicators/by_option/md.hpp"

#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::md {

namespace core = indicators::md;

// Each period reads its own whole window every bar, so lanes of different
// periods share no work; one call per period is the whole calculation.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs,
    const std::array<std::array<double, core::kOptions>, N>& options, indicator_types::OptionalOutputs flags) {
  return frames::each_option_set(inputs, options,
                                 [&](const indicator_types::Inputs<core::kInputs>& in,
                                     const std::array<double, core::kOptions>& set) {
                                   return core::indicator(in, set, flags);
                                 });
}

ORVIK_INSTANTIATE_BY_OPTIONS(core)

}  // namespace orvik::indicators::simd_indicators::by_option::md
