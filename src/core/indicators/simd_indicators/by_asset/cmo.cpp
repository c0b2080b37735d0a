#include "indicators/simd_indicators/by_asset/cmo.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cmo {

ORVIK_DEFINE_BY_ASSETS(indicators::cmo, cmo_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::cmo
