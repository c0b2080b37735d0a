#include "indicators/simd_indicators/by_asset/supertrend.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::supertrend {

namespace core = indicators::supertrend;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<true_range_bands_frames::SuperTrendAssetsFrame, N>(inputs, options,
                                                                             optional_outputs);
}

#define ORVIK_SUPERTREND_BY_ASSETS(N)                                                                                \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>(            \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 2>&,                                \
      indicator_types::OptionalOutputs);
ORVIK_SUPERTREND_BY_ASSETS(2)
ORVIK_SUPERTREND_BY_ASSETS(4)
ORVIK_SUPERTREND_BY_ASSETS(8)
ORVIK_SUPERTREND_BY_ASSETS(16)
#undef ORVIK_SUPERTREND_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::supertrend
