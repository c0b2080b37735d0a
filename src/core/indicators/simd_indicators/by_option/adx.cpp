/*
 * Runs one series set under several periods through the shared average-directional frame, with the
 * Adx tag choosing the result; the driver alias and entry points use the same frame.
 */
#include "indicators/adx.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adx {

using AdxDriver = frames::OptionsDriverOf<average_directional_frames::OptionsFrame<average_directional_frames::Adx>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::adx, average_directional_frames::OptionsFrame<average_directional_frames::Adx>)

}  // namespace orvik::indicators::simd_indicators::by_option::adx
