#include "indicators/simd_indicators/by_asset/psar.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::psar {

// No check of its own ahead of the lanes: each asset's calculation checks
// the options first, so bad options fail at asset 0 whatever the data.
ORVIK_DEFINE_EACH_BY_ASSETS(indicators::psar)

}  // namespace orvik::indicators::simd_indicators::by_asset::psar
