#include "indicators/simd_indicators/by_option/adxr.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adxr {

namespace core = indicators::adxr;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<average_directional_frames::OptionsFrame<average_directional_frames::Adxr>, N>(inputs, options,
                                                                                               optional_outputs);
}

#define ORVIK_ADXR_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_ADXR_BY_OPTIONS(2)
ORVIK_ADXR_BY_OPTIONS(4)
ORVIK_ADXR_BY_OPTIONS(8)
ORVIK_ADXR_BY_OPTIONS(16)
#undef ORVIK_ADXR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::adxr
