#include "indicators/simd_indicators/by_option/natr.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::natr {

namespace core = indicators::natr;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<true_range_frames::OptionsFrame<atr_simd::Lines::Natr>, N>(inputs, options,
                                                                                      optional_outputs);
}

#define ORVIK_NATR_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_NATR_BY_OPTIONS(2)
ORVIK_NATR_BY_OPTIONS(4)
ORVIK_NATR_BY_OPTIONS(8)
ORVIK_NATR_BY_OPTIONS(16)
#undef ORVIK_NATR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::natr
