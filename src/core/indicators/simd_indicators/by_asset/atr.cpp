/*
 * Defines the by-assets average true range from the true-range frame, with Lines::Atr as the
 * template argument that picks this indicator's lines.
 */
#include "indicators/atr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::atr {

using AtrDriver = frames::AssetsDriverOf<true_range_frames::AssetsFrame<atr_simd::Lines::Atr>>;

ORVIK_DEFINE_BY_ASSETS(indicators::atr, true_range_frames::AssetsFrame<atr_simd::Lines::Atr>)

}  // namespace orvik::indicators::simd_indicators::by_asset::atr
