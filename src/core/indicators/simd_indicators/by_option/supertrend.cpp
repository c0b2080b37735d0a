#include "indicators/simd_indicators/by_option/supertrend.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::supertrend {

namespace core = indicators::supertrend;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  using Frame = true_range_bands_frames::OptionsFrame<true_range_bands_frames::SuperTrend>;
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_SUPERTREND_BY_OPTIONS(N)                                                                               \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>(           \
      const indicator_types::Inputs<3>&, const std::array<std::array<double, 2>, N>&,                                \
      indicator_types::OptionalOutputs);
ORVIK_SUPERTREND_BY_OPTIONS(2)
ORVIK_SUPERTREND_BY_OPTIONS(4)
ORVIK_SUPERTREND_BY_OPTIONS(8)
ORVIK_SUPERTREND_BY_OPTIONS(16)
#undef ORVIK_SUPERTREND_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::supertrend
