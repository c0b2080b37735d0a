#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/willr.hpp"

#include "indicators/simd_indicators/willr_frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::willr {

namespace core = indicators::willr;
using willr_frames::Lane;

// A period per lane, the lanes in lock step over the one series
// (willr_simd::tracked_run): each bar read once for the group.
struct WillrDriver : willr_simd::Selection {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<std::uint64_t, K> params) const {
    willr_simd::tracked_run<true, K>(in, out, states, [&](std::size_t j) { return *params[j]; }, *this);
  }
};

namespace {

// A period per lane: lanes of one period share their blocks.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    willr_simd::run(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = willr_frames::ByOptions<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

// Every option set through the engine, the lanes in lock step.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options_lock_step(
    const indicator_types::Inputs<core::kInputs>& inputs, const std::array<std::array<double, core::kOptions>, N>& options,
    indicator_types::OptionalOutputs flags) {
  return frames::by_options<willr_frames::ByOptions<WillrDriver, core::State>, N>(inputs, options, flags);
}
ORVIK_INSTANTIATE_BY_OPTIONS_AS(core, indicator_by_options_lock_step)

}  // namespace orvik::indicators::simd_indicators::by_option::willr
