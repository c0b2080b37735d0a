#pragma once
// The lane engine computes in the words of the numeric primitives, which the
// one-series code shares: they live below both (src/core/numeric).
#include "numeric/lanes.hpp"

namespace orvik::indicators::simd_indicators {
using namespace orvik::numeric;
}  // namespace orvik::indicators::simd_indicators
