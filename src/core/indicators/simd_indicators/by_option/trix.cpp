/*
 * Advances one tema::State per period over a single shared series, each lane with its own alpha
 * and decay. indicator_by_options passes the option sets to frames::by_options, which works
 * through the Frame alias, where the line set of trix_simd::TrixLines is joined to TrixDriver.
 */
#include "indicators/simd_indicators/by_option/trix.hpp"

#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/trix_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::trix {

namespace core = indicators::trix;

template <std::size_t K>
void TrixDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                          road_train::LaneStates<indicators::tema::State, K> states, road_train::LaneParams<Params, K> params) const {
  // The factor pairs of the K lanes are gathered once, ahead of the run, into one group of alphas
  // and one of decays.
  const auto [alpha, decay] = ema_simd::multiplier_lanes(params);
  trix_simd::run<K, ema_simd::Input::Shared>(inputs, outputs, states, alpha, decay);
}

namespace {

using Frame = exponential_frames::CascadeOptionsFrame<trix_simd::TrixLines, TrixDriver>;

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

// The template's body is in this source file, so callers elsewhere can link only to the sizes
// instantiated below. A further number of sets needs its own line here.
#define ORVIK_TRIX_BY_OPTIONS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_TRIX_BY_OPTIONS(2)
ORVIK_TRIX_BY_OPTIONS(4)
ORVIK_TRIX_BY_OPTIONS(8)
ORVIK_TRIX_BY_OPTIONS(16)
#undef ORVIK_TRIX_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::trix
