#include "indicators/simd_indicators/by_asset/elderray.hpp"

#include <span>

#include "common.hpp"
#include "indicators/simd_indicators/by_asset/ema.hpp"
#include "indicators/simd_indicators/elderray_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::elderray {

namespace core = indicators::elderray;

template <std::size_t K>
void ElderRayDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                              road_train::LaneStates<double, K> states,
                              road_train::LaneParams<road_train::NoParams, K>) const {
  elderray_simd::run<K, ema_simd::Input::PerLane>(inputs, outputs, states,
                                                  [&](std::size_t) -> const auto& { return multipliers; });
}

namespace {

struct Frame
    : exponential_frames::SingleAssetsFrame<core::IndicatorState, indicators::ema::multipliers, ElderRayDriver> {
  static constexpr std::size_t inputs = 3, outputs = 3;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static frames::Layout<3> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return elderray_simd::layout(p, length, flags);
  }
  // The EMA's own warm-up over the closes, all lanes at once.
  template <std::size_t N>
  static std::array<double, N> seed_lanes(Settings p, const frames::Assets<3, N>& assets,
                                          const std::array<frames::Lines<3>, N>&) {
    std::array<std::span<const double>, N> closes;
    for (std::size_t i = 0; i < N; ++i) closes[i] = assets[i][2];
    return ema::init_state<N>(closes, p).first;
  }
  static IndicatorState state(Settings p, const indicator_types::Inputs<3>&, double&& v) {
    return {indicators::ema::multipliers(p), v};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_ELDERRAY_BY_ASSETS(N)                                                                         \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_ELDERRAY_BY_ASSETS(2)
ORVIK_ELDERRAY_BY_ASSETS(4)
ORVIK_ELDERRAY_BY_ASSETS(8)
ORVIK_ELDERRAY_BY_ASSETS(16)
#undef ORVIK_ELDERRAY_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::elderray
