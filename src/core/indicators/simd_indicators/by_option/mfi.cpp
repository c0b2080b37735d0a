/*
 * Calculates the money flow index for several periods together by pairing the shared money-flow
 * option frame with the mfi options kernel and defining the batch from that pair.
 */
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/mfi_simd/options.hpp"
#include "indicators/simd_indicators/money_flow_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::mfi {

using MfiDriver = frames::OptionsDriverOf<money_flow_frames::OptionFrame<mfi_simd::options::Kernel>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::mfi, money_flow_frames::OptionFrame<mfi_simd::options::Kernel>)

}  // namespace orvik::indicators::simd_indicators::by_option::mfi
