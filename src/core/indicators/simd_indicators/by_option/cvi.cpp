/*
 * Builds the by-options form of Chaikin volatility from the frame shared by EMA-period indicators,
 * with cvi_simd::Frames supplying what is particular to this one.
 */
#include "indicators/cvi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cvi_simd.hpp"
#include "indicators/simd_indicators/ema_period_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::cvi {

using CviDriver = frames::OptionsDriverOf<ema_period_frames::OptionFrame<cvi_simd::Frames>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::cvi, ema_period_frames::OptionFrame<cvi_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_option::cvi
