#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stddev {

ORVIK_DEFINE_BY_ASSETS(indicators::stddev, stddev_simd::Frame<true>)

}  // namespace orvik::indicators::simd_indicators::by_asset::stddev
