#pragma once
// Triple exponential moving average of one series under 2, 4, 8 or 16 periods, each
// period in its own lane with its own factor pair. Every set's lines and
// state are bit for bit those of the one-series calculation under that period.
//
// Lines [tema, dema, ema]. Unlike the one-series calculation, flag 0 selects
// `ema` and flag 1 `dema`. A period below 1 in any set is NotEnoughData (its
// count of 0 fails the length rule 3p − 2), a NaN period InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tema.hpp"

namespace orvik::indicators::simd_indicators::by_option::tema {
ORVIK_DECLARE_BY_OPTIONS(indicators::tema)
}  // namespace orvik::indicators::simd_indicators::by_option::tema
