/*
 * Defines the by-options super smoother entry points by plugging its SIMD filter into the option
 * frame shared by filters.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supersmoother.hpp"

#include "indicators/simd_indicators/filter_frames.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::supersmoother {

using SuperSmootherDriver = frames::OptionsDriverOf<filter_frames::OptionFrame<supersmoother_simd::Filter>>;

// The filter is named here and in SuperSmootherDriver; the two must stay the same.
ORVIK_DEFINE_BY_OPTIONS(indicators::supersmoother, filter_frames::OptionFrame<supersmoother_simd::Filter>)

}  // namespace orvik::indicators::simd_indicators::by_option::supersmoother
