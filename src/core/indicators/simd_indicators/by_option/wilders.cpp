/*
 * Smooths one series under several periods, with a single double as each lane's state.
 * indicator_by_options hands the sets to frames::by_options, Frame supplies the factors and the
 * seed, and WildersDriver advances the seeded lanes.
 */
#include "indicators/simd_indicators/by_option/wilders.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::by_option::wilders {

namespace core = indicators::wilders;

template <std::size_t K>
void WildersDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                             road_train::LaneStates<double, K> states, road_train::LaneParams<Params, K> params) const {
  // The two factors keep the order in which multiplier_lanes yields them; exchanging them would
  // swap their roles in the recurrence.
  const auto [carry, weight] = ema_simd::multiplier_lanes(params);
  ema_simd::run_single<K, ema_simd::Input::Shared>(inputs, outputs, states, carry, weight);
}

namespace {

// The seed below is a static member found by name through Frame, with no virtual call, so
// by_options has to be given Frame itself and not its base.
struct Frame : exponential_frames::SingleOptionsFrame<core::IndicatorState, core::multipliers, WildersDriver> {
  // The one-series seed, summed from −0.0.
  static double seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    // Only the first element of the result is the running value a lane carries. Starting the sum
    // from −0.0 keeps the sign of a window made up of −0.0, which a start from +0.0 would turn
    // into +0.0.
    return std::get<0>(core::init_state(in[0], p.period));
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

// Callers elsewhere can link only to the set counts listed below, because the template's body is
// in this source file.
#define ORVIK_WILDERS_BY_OPTIONS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_WILDERS_BY_OPTIONS(2)
ORVIK_WILDERS_BY_OPTIONS(4)
ORVIK_WILDERS_BY_OPTIONS(8)
ORVIK_WILDERS_BY_OPTIONS(16)
#undef ORVIK_WILDERS_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::wilders
