#include "indicators/simd_indicators/by_option/cci.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::cci {

ORVIK_DEFINE_ONE_SERIES_BY_OPTIONS(indicators::cci)

}  // namespace orvik::indicators::simd_indicators::by_option::cci
