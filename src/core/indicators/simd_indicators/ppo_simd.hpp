#pragma once
// K ppo::State values side by side: the pair oscillators' lane state.
#include <cstddef>

#include "indicators/ppo.hpp"
#include "indicators/simd_indicators/apo_simd.hpp"

namespace orvik::indicators::simd_indicators::ppo_simd {

template <std::size_t K>
using SimdState = apo_simd::SimdState<K, ppo::State>;

}  // namespace orvik::indicators::simd_indicators::ppo_simd
