#include "indicators/simd_indicators/by_asset/psar.hpp"

#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::psar {

namespace core = indicators::psar;

// No check of its own ahead of the lanes: each asset's calculation checks
// the options first, so bad options fail at asset 0 whatever the data.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs,
    const std::array<double, core::kOptions>& options, indicator_types::OptionalOutputs flags) {
  return frames::each_asset(inputs, [&](const indicator_types::Inputs<core::kInputs>& asset) {
    return core::indicator(asset, options, flags);
  });
}

ORVIK_INSTANTIATE_BY_ASSETS(core)

}  // namespace orvik::indicators::simd_indicators::by_asset::psar
