#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::md {

// Each period reads its own whole window every bar, so lanes of different
// periods share no work: one call per period is the whole calculation.
ORVIK_DEFINE_EACH_BY_OPTIONS(indicators::md)

}  // namespace orvik::indicators::simd_indicators::by_option::md
