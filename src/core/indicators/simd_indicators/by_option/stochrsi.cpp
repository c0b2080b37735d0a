#include "indicators/simd_indicators/by_option/stochrsi.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/stochrsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stochrsi {

namespace core = indicators::stochrsi;

template <std::size_t K>
void StochrsiDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                              road_train::LaneStates<core::State, K> states,
                              road_train::LaneParams<Params, K> params) const {
  const auto [e, a] = ema_simd::multiplier_lanes(params);
  Counts<K> period = Counts<K>::zero();
  for (std::size_t l = 0; l < K; ++l) period.set(l, params[l]->period);
  const Lanes<K> flat = Lanes<K>::gather([&](std::size_t l) { return core::flat_range(params[l]->period); });
  auto s = stochrsi_simd::options::SimdState<K>::gather(states);
  ema_simd::lane_loop<K, 2, ema_simd::Input::Shared>(
      inputs, outputs, [&](const Lanes<K>& x) { return s.step(x, e, a, period, flat); });
  s.write_states(states);
}

ORVIK_RELATIVE_STRENGTH_KERNELS(StochrsiDriver, core::State, Params)

namespace {

struct Frame : relative_strength_frames::PeriodOptions<core::min_length> {
  static constexpr std::size_t outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return relative_strength_frames::stochrsi_layout(p.period, length, flags);
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return LaneState::init_state(in[0], p.period, lines[1]);
  }
  static StochrsiDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p.period, p.multipliers, std::move(s)};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_STOCHRSI_BY_OPTIONS(N)                                                                         \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_STOCHRSI_BY_OPTIONS(2)
ORVIK_STOCHRSI_BY_OPTIONS(4)
ORVIK_STOCHRSI_BY_OPTIONS(8)
ORVIK_STOCHRSI_BY_OPTIONS(16)
#undef ORVIK_STOCHRSI_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::stochrsi
