/*
 * Computes the several-asset ppo by running the shared moving-average difference frame with the
 * core's Percentage rule. The template below only forwards its arguments, so checks, seeding and
 * stepping are all reached through frames::by_assets.
 */
#include "indicators/simd_indicators/by_asset/ppo.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ma_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ppo {

namespace core = indicators::ppo;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<ma_difference_frames::PairAssetsFrame<core::Percentage>, N>(inputs, options, optional_outputs);
}

// The template's body is in this source file, so an asset count that callers elsewhere use needs
// its explicit instantiation here.
#define ORVIK_PPO_BY_ASSETS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 2>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_PPO_BY_ASSETS(2)
ORVIK_PPO_BY_ASSETS(4)
ORVIK_PPO_BY_ASSETS(8)
ORVIK_PPO_BY_ASSETS(16)
#undef ORVIK_PPO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ppo
