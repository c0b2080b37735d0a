#include "indicators/simd_indicators/by_asset/emv.hpp"

#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::emv {

namespace core = indicators::emv;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::each_asset(inputs, [&](const indicator_types::Inputs<3>& asset) {
    return core::indicator(asset, options, optional_outputs);
  });
}

#define ORVIK_EMV_BY_ASSETS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 0>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_EMV_BY_ASSETS(2)
ORVIK_EMV_BY_ASSETS(4)
ORVIK_EMV_BY_ASSETS(8)
ORVIK_EMV_BY_ASSETS(16)
#undef ORVIK_EMV_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::emv
