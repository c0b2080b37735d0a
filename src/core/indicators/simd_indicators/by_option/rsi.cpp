#include "indicators/simd_indicators/by_option/rsi.hpp"

#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::rsi {

ORVIK_DEFINE_BY_OPTIONS(indicators::rsi, rsi_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::rsi
