#include "indicators/simd_indicators/by_option/psar.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::psar {

// No check of its own ahead of the lanes: set by set, each calculation checks
// its options, then the shared series.
ORVIK_DEFINE_EACH_BY_OPTIONS(indicators::psar)

}  // namespace orvik::indicators::simd_indicators::by_option::psar
