#pragma once
// Percentage price oscillator of one series under 2, 4, 8 or 16 option sets, each set in its own
// lane with its own factors. Every set's lines and state are bit for bit
// those of the one-series calculation under that set.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/ppo.hpp"
#include "indicators/simd_indicators/ppo_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::ppo {

using Params = apo_simd::Params;

// Everything a lane needs comes with its Params.
using PpoDriver = apo_simd::OptionsDriver<indicators::ppo::Percentage>;

// Lines [ppo, short_ema, long_ema]; flag 0 selects short_ema, flag 1
// long_ema. The series is checked against the longest set before any set
// is judged; a NaN period is InvalidOptions there.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ppo::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_PPO_BY_OPTIONS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::ppo::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 2>, N>&, \
                          indicator_types::OptionalOutputs);
ORVIK_PPO_BY_OPTIONS(2)
ORVIK_PPO_BY_OPTIONS(4)
ORVIK_PPO_BY_OPTIONS(8)
ORVIK_PPO_BY_OPTIONS(16)
#undef ORVIK_PPO_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::ppo
