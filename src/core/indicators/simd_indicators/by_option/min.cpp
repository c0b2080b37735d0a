/*
 * Tracks the rolling minimum for several periods of one series, a period per lane. The batch
 * function passes the shared extreme frame, bound to this driver, to the frame engine, and the
 * driver advances each group of lanes with the minimum's side of the common extreme code.
 */
#include "indicators/simd_indicators/by_option/min.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/min_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::min {

namespace core = indicators::min;

template <std::size_t K>
void MinDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<std::uint64_t, K> params) const {
  extreme_simd::advance_options<min_simd::Side, K>(inputs, outputs, states, params);
}

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<extreme_frames::ByOptions<core::Side, MinDriver>, N>(inputs, options,
                                                                                    optional_outputs);
}

// The template body lives in this source file, so callers can link only against the set counts
// instantiated here: 2, 4, 8 and 16. Another count needs its own line below.
#define ORVIK_MIN_BY_OPTIONS(N)                                                                        \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_MIN_BY_OPTIONS(2)
ORVIK_MIN_BY_OPTIONS(4)
ORVIK_MIN_BY_OPTIONS(8)
ORVIK_MIN_BY_OPTIONS(16)
#undef ORVIK_MIN_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::min
