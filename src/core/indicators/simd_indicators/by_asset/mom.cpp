/*
 * Defines momentum for several assets through a shared macro that needs just the one-series core.
 */
#include "indicators/mom.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mom {

ORVIK_DEFINE_EACH_BY_ASSETS(indicators::mom)

}  // namespace orvik::indicators::simd_indicators::by_asset::mom
