/*
 * Fits regression lines for several periods side by side, using the shared regression frame with
 * the linreg line set as its only specialisation.
 */
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::linreg {

using LinregDriver = frames::OptionsDriverOf<regression_frames::Frame<indicators::linreg::LinregLines>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::linreg, regression_frames::Frame<indicators::linreg::LinregLines>)

}  // namespace orvik::indicators::simd_indicators::by_option::linreg
