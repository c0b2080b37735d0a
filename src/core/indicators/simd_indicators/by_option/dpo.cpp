/*
 * Hands the dpo frame to the lane engine, defining the by-options template that the header
 * declares extern for 2 to 16 sets.
 */
#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::dpo {

using DpoDriver = frames::OptionsDriverOf<dpo_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::dpo, dpo_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::dpo
