#include "indicators/emv.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::emv {

namespace core = indicators::emv;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::each_asset(inputs, [&](const indicator_types::Inputs<core::kInputs>& asset) {
    return core::indicator(asset, options, optional_outputs);
  });
}

ORVIK_INSTANTIATE_BY_ASSETS(core)

}  // namespace orvik::indicators::simd_indicators::by_asset::emv
