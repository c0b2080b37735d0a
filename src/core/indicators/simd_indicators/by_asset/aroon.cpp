#include "indicators/simd_indicators/by_asset/aroon.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::aroon {

namespace core = indicators::aroon;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<aroon_frames::ByAssets<core::AroonLines>, N>(inputs, options, optional_outputs);
}

#define ORVIK_AROON_BY_ASSETS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 1>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_AROON_BY_ASSETS(2)
ORVIK_AROON_BY_ASSETS(4)
ORVIK_AROON_BY_ASSETS(8)
ORVIK_AROON_BY_ASSETS(16)
#undef ORVIK_AROON_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::aroon
