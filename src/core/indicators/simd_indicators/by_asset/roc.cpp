#include "indicators/simd_indicators/by_asset/roc.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roc {

namespace core = indicators::roc;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<lagged_difference_frames::Assets<core::Rule>, N>(inputs, options, optional_outputs);
}

#define ORVIK_ROC_BY_ASSETS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>(   \
      const std::array<indicator_types::Inputs<core::kInputs>, N>&, const std::array<double, 1>&,           \
      indicator_types::OptionalOutputs);
ORVIK_ROC_BY_ASSETS(2)
ORVIK_ROC_BY_ASSETS(4)
ORVIK_ROC_BY_ASSETS(8)
ORVIK_ROC_BY_ASSETS(16)
#undef ORVIK_ROC_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::roc
