/*
 * Advances TRIX for several assets under one period, using the state type of the tema indicator as
 * lane state and one pair of multipliers for the whole call. The shared cascade frame is combined
 * with TrixLines and this driver, and the public function template just forwards to it. The
 * template is defined here and instantiated below for the batch sizes on offer.
 */
#include "indicators/simd_indicators/by_asset/trix.hpp"

#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/trix_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trix {

namespace core = indicators::trix;

template <std::size_t K>
void TrixDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                          road_train::LaneStates<indicators::tema::State, K> states,
                          road_train::LaneParams<road_train::NoParams, K>) const {
  // In a by-asset run each lane has its own input series, hence PerLane; the multipliers are
  // splatted because the lanes share a period.
  trix_simd::run<K, ema_simd::Input::PerLane>(inputs, outputs, states, Lanes<K>::splat(multipliers.first),
                                               Lanes<K>::splat(multipliers.second));
}

namespace {

using Frame = exponential_frames::CascadeAssetsFrame<trix_simd::TrixLines, TrixDriver>;

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

// An explicit instantiation has to match the signature above exactly, so a change to the
// parameters or the return type must be made in both places.
#define ORVIK_TRIX_BY_ASSETS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
// The template body is visible in this translation unit alone, so a further batch size needs its
// own line here to be linkable.
ORVIK_TRIX_BY_ASSETS(2)
ORVIK_TRIX_BY_ASSETS(4)
ORVIK_TRIX_BY_ASSETS(8)
ORVIK_TRIX_BY_ASSETS(16)
#undef ORVIK_TRIX_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::trix
