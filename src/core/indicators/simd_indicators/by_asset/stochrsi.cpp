#include "indicators/simd_indicators/by_asset/stochrsi.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/stochrsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stochrsi {

namespace core = indicators::stochrsi;

template <std::size_t K>
void StochrsiDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                              road_train::LaneStates<core::State, K> states,
                              road_train::LaneParams<road_train::NoParams, K>) const {
  const Lanes<K> e = Lanes<K>::splat(multipliers.first), a = Lanes<K>::splat(multipliers.second);
  const Lanes<K> flat = Lanes<K>::splat(core::flat_range(period));
  auto s = stochrsi_simd::assets::SimdState<K>::gather(states);
  const auto run = [&]<std::size_t W>() {
    ema_simd::lane_loop<K, 2, ema_simd::Input::PerLane>(
        inputs, outputs, [&](const Lanes<K>& x) { return s.template step<W>(x, e, a, flat); });
  };
  if (stochrsi_simd::assets::MinMaxBuffer::scan_width(period) == 1) run.template operator()<1>();
  else run.template operator()<8>();
  s.write_states(states, outputs[0][0].size());
}

ORVIK_RELATIVE_STRENGTH_KERNELS(StochrsiDriver, core::State, road_train::NoParams)

namespace {

struct Frame : relative_strength_frames::PeriodAssets<core::min_length> {
  static constexpr std::size_t outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return relative_strength_frames::stochrsi_layout(p, length, flags);
  }
  static LaneState seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return LaneState::init_state(in[0], p, lines[1]);
  }
  static StochrsiDriver driver(Settings p, indicator_types::OptionalOutputs) { return {p, core::multipliers(p)}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p, core::multipliers(p), std::move(s)};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_STOCHRSI_BY_ASSETS(N)                                                                         \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_STOCHRSI_BY_ASSETS(2)
ORVIK_STOCHRSI_BY_ASSETS(4)
ORVIK_STOCHRSI_BY_ASSETS(8)
ORVIK_STOCHRSI_BY_ASSETS(16)
#undef ORVIK_STOCHRSI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::stochrsi
