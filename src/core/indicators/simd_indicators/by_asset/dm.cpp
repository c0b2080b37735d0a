#include "indicators/simd_indicators/by_asset/dm.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dm {

namespace core = indicators::dm;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<directional_frames::AssetsFrame<directional_frames::Kind::Dm>, N>(inputs, options,
                                                                                             optional_outputs);
}

#define ORVIK_DM_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_DM_BY_ASSETS(2)
ORVIK_DM_BY_ASSETS(4)
ORVIK_DM_BY_ASSETS(8)
ORVIK_DM_BY_ASSETS(16)
#undef ORVIK_DM_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::dm
