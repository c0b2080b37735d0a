#include "indicators/simd_indicators/by_asset/wma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wma {

namespace core = indicators::wma;
using types::IndicatorError;

template <std::size_t K>
void WmaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  const std::size_t run = window > period ? window - period : 0;
  std::array<const double*, K> newest, leaving;
  std::array<double*, K> wma_out, sma_out;
  for (std::size_t k = 0; k < K; ++k) {
    leaving[k] = inputs[k][0].data();
    newest[k] = leaving[k] + period;
    wma_out[k] = outputs[k][0].data();
    sma_out[k] = outputs[k][1].data();
  }
  const auto [inv, divisor, weight] = multipliers;
  wma_simd::SimdState<K> lanes = wma_simd::SimdState<K>::make(states);
  wma_simd::advance(lanes, run, newest, leaving, Lanes<K>::splat(inv), Lanes<K>::splat(divisor),
                    Lanes<K>::splat(weight), wma_out, with_sma ? &sma_out : nullptr);
  lanes.write_states(states);
}

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t period;
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, core::min_data(p)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return Settings{p, core::multipliers(p)};
  }

  static frames::Layout<2> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - s.period;
    return {.warm_up = s.period,
            .lookback = s.period,
            .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }

  // Every asset's seed in one pass, lanes side by side.
  template <std::size_t N>
  static std::array<core::State, N> seed_lanes(const Settings& s, const frames::Assets<1, N>& assets,
                                               const std::array<frames::Lines<2>, N>&) {
    std::array<std::span<const double>, N> series;
    for (std::size_t i = 0; i < N; ++i) series[i] = assets[i][0];
    const auto lanes = wma_simd::SimdState<N>::init_state(series, s.period);
    std::array<core::State, N> seeds;
    std::array<core::State*, N> to;
    for (std::size_t i = 0; i < N; ++i) to[i] = &seeds[i];
    lanes.write_states(to);
    return seeds;
  }

  static WmaDriver driver(const Settings& s, indicator_types::OptionalOutputs flags) {
    return {s.multipliers, s.period, indicator_types::selected(flags, 0)};
  }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], s.multipliers, final, s.period);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_WMA_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_WMA_BY_ASSETS(2)
ORVIK_WMA_BY_ASSETS(4)
ORVIK_WMA_BY_ASSETS(8)
ORVIK_WMA_BY_ASSETS(16)
#undef ORVIK_WMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::wma
