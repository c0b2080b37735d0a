/*
 * Defines the by-options standard deviation entry points on the false variant of the SIMD frame,
 * the same variant StddevDriver is taken from.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stddev {

using StddevDriver = frames::OptionsDriverOf<stddev_simd::Frame<false>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::stddev, stddev_simd::Frame<false>)

}  // namespace orvik::indicators::simd_indicators::by_option::stddev
