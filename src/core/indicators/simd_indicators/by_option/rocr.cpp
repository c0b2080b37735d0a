#include "indicators/simd_indicators/by_option/rocr.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::rocr {

namespace core = indicators::rocr;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<lagged_difference_frames::Options<core::Rule>, N>(inputs, options, optional_outputs);
}

#define ORVIK_ROCR_BY_OPTIONS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>(   \
      const indicator_types::Inputs<core::kInputs>&, const std::array<std::array<double, 1>, N>&,            \
      indicator_types::OptionalOutputs);
ORVIK_ROCR_BY_OPTIONS(2)
ORVIK_ROCR_BY_OPTIONS(4)
ORVIK_ROCR_BY_OPTIONS(8)
ORVIK_ROCR_BY_OPTIONS(16)
#undef ORVIK_ROCR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::rocr
