/*
 * Defines the by-options RSI entry points on the SIMD frame, which carries the per-lane work;
 * nothing is computed here.
 */
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::rsi {

using RsiDriver = frames::OptionsDriverOf<rsi_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::rsi, rsi_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::rsi
