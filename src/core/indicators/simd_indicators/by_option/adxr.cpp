/*
 * Runs one series set under several periods through the shared average-directional frame, with the
 * Adxr tag choosing the result; the driver alias and the entry points use the same frame.
 */
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adxr {

using AdxrDriver = frames::OptionsDriverOf<average_directional_frames::OptionsFrame<average_directional_frames::Adxr>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::adxr, average_directional_frames::OptionsFrame<average_directional_frames::Adxr>)

}  // namespace orvik::indicators::simd_indicators::by_option::adxr
