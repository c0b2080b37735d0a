#include "indicators/simd_indicators/by_asset/adxr.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adxr {

namespace core = indicators::adxr;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<average_directional_frames::AssetsFrame<average_directional_frames::Adxr>, N>(inputs, options,
                                                                                             optional_outputs);
}

#define ORVIK_ADXR_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_ADXR_BY_ASSETS(2)
ORVIK_ADXR_BY_ASSETS(4)
ORVIK_ADXR_BY_ASSETS(8)
ORVIK_ADXR_BY_ASSETS(16)
#undef ORVIK_ADXR_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::adxr
