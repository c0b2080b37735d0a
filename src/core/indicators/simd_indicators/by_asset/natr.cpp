/*
 * Defines the several-asset normalised average true range by putting the shared true-range frame,
 * set to its Natr lines, into the common macro.
 */
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::natr {

using NatrDriver = frames::AssetsDriverOf<true_range_frames::AssetsFrame<atr_simd::Lines::Natr>>;

ORVIK_DEFINE_BY_ASSETS(indicators::natr, true_range_frames::AssetsFrame<atr_simd::Lines::Natr>)

}  // namespace orvik::indicators::simd_indicators::by_asset::natr
