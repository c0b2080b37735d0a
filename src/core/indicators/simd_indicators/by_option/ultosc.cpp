#include "indicators/simd_indicators/by_option/ultosc.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::ultosc {

ORVIK_DEFINE_ONE_SERIES_BY_OPTIONS(indicators::ultosc)

}  // namespace orvik::indicators::simd_indicators::by_option::ultosc
