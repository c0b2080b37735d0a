/*
 * Instantiates the lane engine for Chaikin money flow by joining the shared money flow option
 * frame to this indicator's kernel; checks, seeding and stepping come from those two.
 */
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/chaikinmf_simd/options.hpp"
#include "indicators/simd_indicators/money_flow_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::chaikinmf {

using ChaikinMfDriver = frames::OptionsDriverOf<money_flow_frames::OptionFrame<chaikinmf_simd::options::Kernel>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::chaikinmf, money_flow_frames::OptionFrame<chaikinmf_simd::options::Kernel>)

}  // namespace orvik::indicators::simd_indicators::by_option::chaikinmf
