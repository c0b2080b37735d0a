#include "indicators/simd_indicators/by_option/cvi.hpp"

#include "indicators/simd_indicators/ema_period_frames.hpp"
#include "indicators/simd_indicators/cvi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::cvi {

ORVIK_DEFINE_BY_OPTIONS(indicators::cvi, ema_period_frames::OptionFrame<cvi_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_option::cvi
