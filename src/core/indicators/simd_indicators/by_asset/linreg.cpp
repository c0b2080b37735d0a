/*
 * Runs linear regression over several assets by joining the shared regression frame, the
 * indicator's line description and LinregDriver, and passing the caller's arguments on unchanged.
 */
#include "indicators/simd_indicators/by_asset/linreg.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::linreg {

namespace core = indicators::linreg;

// The body is defined here and not in the header, so callers elsewhere can link only to asset
// counts instantiated in this translation unit.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<regression_frames::AssetsFrame<core::LinregLines, LinregDriver>, N>(inputs, options,
                                                                                           optional_outputs);
}

ORVIK_REGRESSION_BY_ASSETS(, linreg)

}  // namespace orvik::indicators::simd_indicators::by_asset::linreg
