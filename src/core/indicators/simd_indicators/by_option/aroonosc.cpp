#include "indicators/simd_indicators/by_option/aroonosc.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::aroonosc {

namespace core = indicators::aroonosc;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<2>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<aroon_frames::ByOptions<core::OscLines>, N>(inputs, options, optional_outputs);
}

#define ORVIK_AROONOSC_BY_OPTIONS(N)                                                                       \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<2>&, const std::array<std::array<double, 1>, N>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_AROONOSC_BY_OPTIONS(2)
ORVIK_AROONOSC_BY_OPTIONS(4)
ORVIK_AROONOSC_BY_OPTIONS(8)
ORVIK_AROONOSC_BY_OPTIONS(16)
#undef ORVIK_AROONOSC_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::aroonosc
