#pragma once
// The EMA's seed of N assets in one pass, the lanes side by side: the
// multi-asset frames of ema and elderray (over the closes) take their lanes'
// warm-ups from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/ema.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ema {

// The seeds in lane order and the period's factor pair (a, 1 − a).
template <std::size_t N>
struct Seeds {
  std::array<double, N> values;
  indicators::ema::Multipliers multipliers;
};

// Lane i: indicators::ema::warm_up over series i, which holds max(period, 1)
// values (the frames have checked it), the same fused step in the same order.
template <std::size_t N>
Seeds<N> init_state(std::span<const std::span<const double>, N> series, std::uint64_t period);

#define ORVIK_EMA_SEEDS(PREFIX, N) \
  PREFIX Seeds<N> init_state<N>(std::span<const std::span<const double>, N>, std::uint64_t);
ORVIK_EMA_SEEDS(extern template, 2)
ORVIK_EMA_SEEDS(extern template, 4)
ORVIK_EMA_SEEDS(extern template, 8)
ORVIK_EMA_SEEDS(extern template, 16)

}  // namespace orvik::indicators::simd_indicators::by_asset::ema
