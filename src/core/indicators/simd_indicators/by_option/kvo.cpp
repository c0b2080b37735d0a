/*
 * Evaluates the Klinger oscillator under several option sets by giving its lane frames to the
 * shared two-count option frame, which the batch definition then uses.
 */
#include "indicators/kvo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/kvo_simd.hpp"
#include "indicators/simd_indicators/two_count_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::kvo {

using KvoDriver = frames::OptionsDriverOf<two_count_frames::OptionFrame<kvo_simd::OptionFrames>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::kvo, two_count_frames::OptionFrame<kvo_simd::OptionFrames>)

}  // namespace orvik::indicators::simd_indicators::by_option::kvo
