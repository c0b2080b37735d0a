/*
 * Builds the entry points for several periods by wrapping wma_simd::Frames in the general
 * OptionFrame; the driver alias and the macro must name the same frame.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wma.hpp"

#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::wma {

using WmaDriver = frames::OptionsDriverOf<period_window_frames::OptionFrame<wma_simd::Frames>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::wma, period_window_frames::OptionFrame<wma_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_option::wma
