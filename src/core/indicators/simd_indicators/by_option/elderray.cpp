#include "indicators/simd_indicators/by_option/elderray.hpp"

#include "fault.hpp"
#include "indicators/simd_indicators/elderray_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::elderray {

namespace core = indicators::elderray;

template <std::size_t K>
void ElderRayDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                              road_train::LaneStates<double, K> states, road_train::LaneParams<Params, K> params) const {
  for (std::size_t j = 0; j < K; ++j)
    ORVIK_ASSERT(params[j] != nullptr, "Missing multiplier for lane - bug in add_asset call");
  elderray_simd::run<K, ema_simd::Input::Shared>(
      inputs, outputs, states, [&](std::size_t j) -> const auto& { return params[j]->multipliers; });
}

namespace {

// The EMA frame's checks and factor pairs, with Elder-ray's three series and lines.
struct Frame
    : exponential_frames::SingleOptionsFrame<core::IndicatorState, indicators::ema::multipliers, ElderRayDriver> {
  static constexpr std::size_t inputs = 3, outputs = 3;

  static frames::Layout<3> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return elderray_simd::layout(p.period, length, flags);
  }
  static double seed(const Params& p, const indicator_types::Inputs<3>& in, const frames::Lines<3>&) {
    return indicators::ema::warm_up(in[2], p.period, p.multipliers);
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<3>&, double&& v) {
    return {p.multipliers, v};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_ELDERRAY_BY_OPTIONS(N)                                                                         \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_ELDERRAY_BY_OPTIONS(2)
ORVIK_ELDERRAY_BY_OPTIONS(4)
ORVIK_ELDERRAY_BY_OPTIONS(8)
ORVIK_ELDERRAY_BY_OPTIONS(16)
#undef ORVIK_ELDERRAY_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::elderray
