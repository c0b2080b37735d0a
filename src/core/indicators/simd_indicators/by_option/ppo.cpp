/*
 * Runs one series under N pairs of options by passing the whole call to the shared frame engine,
 * with Percentage as the rule that sets this oscillator apart. The checks, lanes and state all
 * come from that engine and its pair frame.
 */
#include "indicators/simd_indicators/by_option/ppo.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ma_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::ppo {

namespace core = indicators::ppo;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  // N is given explicitly along with the frame; the engine's result or error is returned
  // unchanged.
  return frames::by_options<ma_difference_frames::PairOptionsFrame<core::Percentage>, N>(inputs, options, optional_outputs);
}

#define ORVIK_PPO_BY_OPTIONS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 2>, N>&,                     \
      indicator_types::OptionalOutputs);
// The template body lives in this source file, so other files can link only to the sizes
// instantiated here; a new size needs its own line.
ORVIK_PPO_BY_OPTIONS(2)
ORVIK_PPO_BY_OPTIONS(4)
ORVIK_PPO_BY_OPTIONS(8)
ORVIK_PPO_BY_OPTIONS(16)
#undef ORVIK_PPO_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::ppo
