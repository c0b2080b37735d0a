/*
 * Defines the by-options moving average entry points by wrapping the SMA frames in the generic
 * option frame for period windows.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/sma.hpp"

#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::sma {

using SmaDriver = frames::OptionsDriverOf<period_window_frames::OptionFrame<sma_simd::Frames>>;

// Keep this frame the same as the one in SmaDriver.
ORVIK_DEFINE_BY_OPTIONS(indicators::sma, period_window_frames::OptionFrame<sma_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_option::sma
