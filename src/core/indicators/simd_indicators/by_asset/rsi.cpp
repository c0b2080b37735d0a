#include "indicators/simd_indicators/by_asset/rsi.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::rsi {

namespace core = indicators::rsi;

template <std::size_t K>
void RsiDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<road_train::NoParams, K>) const {
  const Lanes<K> e = Lanes<K>::splat(multipliers.first), a = Lanes<K>::splat(multipliers.second);
  auto s = rsi_simd::SimdState<K>::gather(states);
  ema_simd::lane_loop<K, 1, ema_simd::Input::PerLane>(
      inputs, outputs, [&](const Lanes<K>& x) { return std::array<Lanes<K>, 1>{s.step(x, e, a)}; });
  s.write_states(states);
}

ORVIK_RELATIVE_STRENGTH_KERNELS(RsiDriver, core::State, road_train::NoParams)

namespace {

struct Frame : relative_strength_frames::PeriodAssets<core::min_length> {
  static constexpr std::size_t outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p + 1, .lookback = 0, .lengths = {length - p - 1}};
  }

  // All assets seeded at once, lane i over asset i.
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(Settings p, const frames::Assets<1, N>& assets,
                                             const std::array<frames::Lines<1>, N>&) {
    std::array<std::span<const double>, N> series;
    for (std::size_t i = 0; i < N; ++i) series[i] = assets[i][0];
    return rsi_simd::SimdState<N>::init_state(series, p).to_states();
  }

  static RsiDriver driver(Settings p, indicator_types::OptionalOutputs) { return {core::multipliers(p)}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {s, core::multipliers(p)};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_RSI_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_RSI_BY_ASSETS(2)
ORVIK_RSI_BY_ASSETS(4)
ORVIK_RSI_BY_ASSETS(8)
ORVIK_RSI_BY_ASSETS(16)
#undef ORVIK_RSI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::rsi
