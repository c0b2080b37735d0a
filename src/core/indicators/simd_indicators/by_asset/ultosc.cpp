/*
 * Binds the ultimate oscillator's own frame from ultosc_simd to the by-assets entry points and
 * names its driver.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"

#include "indicators/simd_indicators/ultosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ultosc {

using UltoscDriver = frames::AssetsDriverOf<ultosc_simd::Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::ultosc, ultosc_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ultosc
