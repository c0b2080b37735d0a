#pragma once
// Chaikin oscillator of one series set under 2, 4, 8 or 16 option sets, each
// set in its own lane. The series must be as long as the largest long count,
// and of one length, before any option set is judged; then the sets in the
// caller's order. Each set's warm-up (bars 0 .. L − 2) runs on the one-series
// path; from bar L − 1 on its line takes the lanes' accumulation (the product
// rounded before the addition, the one-series range guard), so values may
// differ from the one-series call in the last bits. The averages round as on
// the one-series path. A set's results depend neither on the number of sets
// nor on the others.
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::adosc {
ORVIK_DECLARE_BY_OPTIONS(indicators::adosc)
}  // namespace orvik::indicators::simd_indicators::by_option::adosc
