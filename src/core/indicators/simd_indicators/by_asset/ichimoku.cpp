#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/ichimoku_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ichimoku {

namespace core = indicators::ichimoku;

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, ichimoku_frames::Checks)

}  // namespace orvik::indicators::simd_indicators::by_asset::ichimoku
