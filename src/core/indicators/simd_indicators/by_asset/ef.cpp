/*
 * Defines the by-asset entry points of ef by giving the adaptive one-period frame the lines of
 * ef_simd; EfDriver names that frame's driver.
 */
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ef {

using EfDriver = frames::AssetsDriverOf<adaptive_frames::PeriodFrame<ef_simd::Lines>>;

ORVIK_DEFINE_BY_ASSETS(indicators::ef, adaptive_frames::PeriodFrame<ef_simd::Lines>)

}  // namespace orvik::indicators::simd_indicators::by_asset::ef
