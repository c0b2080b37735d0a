/*
 * Computes KAMA for several periods in one pass: the shared adaptive period frame is filled with
 * KAMA's lines and handed to the by-options macro.
 */
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::kama {

using KamaDriver = frames::OptionsDriverOf<adaptive_frames::PeriodFrame<kama_simd::Lines>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::kama, adaptive_frames::PeriodFrame<kama_simd::Lines>)

}  // namespace orvik::indicators::simd_indicators::by_option::kama
