/*
 * Produces Keltner channels for several option sets through the shared true-range band frame; one
 * alias feeds both driver and batch, so the two cannot diverge.
 */
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::keltnerchannel {

using Frame = true_range_bands_frames::OptionsFrame<true_range_bands_frames::KeltnerChannel>;

using KeltnerChannelDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::keltnerchannel, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::keltnerchannel
