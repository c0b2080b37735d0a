#include "indicators/simd_indicators/by_asset/atr.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::atr {

namespace core = indicators::atr;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<true_range_frames::AssetsFrame<atr_simd::Lines::Atr>, N>(inputs, options,
                                                                                    optional_outputs);
}

#define ORVIK_ATR_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_ATR_BY_ASSETS(2)
ORVIK_ATR_BY_ASSETS(4)
ORVIK_ATR_BY_ASSETS(8)
ORVIK_ATR_BY_ASSETS(16)
#undef ORVIK_ATR_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::atr
