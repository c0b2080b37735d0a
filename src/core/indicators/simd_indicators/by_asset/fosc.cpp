#include "indicators/simd_indicators/by_asset/fosc.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::fosc {

namespace core = indicators::fosc;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<regression_frames::AssetsFrame<core::FoscLines, FoscDriver>, N>(inputs, options,
                                                                                           optional_outputs);
}

ORVIK_REGRESSION_BY_ASSETS(, fosc)

}  // namespace orvik::indicators::simd_indicators::by_asset::fosc
