#include "indicators/simd_indicators/by_asset/kama.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kama {

namespace core = indicators::kama;

template <std::size_t K>
void KamaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                          road_train::LaneStates<core::State, K> states,
                          road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the period, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  std::array<kama_simd::Smoothing, K> lanes;
  lanes.fill({period, multipliers});
  kama_simd::advance<K>(states, inputs, outputs, lanes, ef_output, window > period + 1 ? window - period - 1 : 0);
}

#define ORVIK_KAMA_KERNEL(K)                                                                            \
  template void KamaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,     \
                                   road_train::LaneStates<core::State, K>, road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_KAMA_KERNEL(1)
ORVIK_KAMA_KERNEL(2)
ORVIK_KAMA_KERNEL(4)
ORVIK_KAMA_KERNEL(8)
ORVIK_KAMA_KERNEL(16)
#undef ORVIK_KAMA_KERNEL

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  const auto period = adaptive_frames::period_over_assets<N>(inputs, options[0]);
  if (!period) return types::fail(period.error());
  const std::uint64_t p = *period;
  const bool want_ef = indicator_types::selected(optional_outputs, 0);

  const auto series = adaptive_frames::first_series<N>(inputs);
  std::vector<adaptive_frames::Lane<core::State>> lanes(N);
  for (std::size_t i = 0; i < N; ++i) {
    auto& lane = lanes[i];
    const std::size_t cells = series[i].size() - p;
    lane.lines.emplace_back(cells);
    lane.lines.emplace_back(want_ef ? cells : 0);
    lane.state = core::State::init_state(series[i], p, lane.lines[0], lane.lines[1]);
    lane.windows = {adaptive_frames::tail(lane.lines[0], 1), adaptive_frames::tail(lane.lines[1], 1)};
    lane.warm_up = p + 1;
  }
  const std::pair<double, double> multipliers{core::kFast, core::kSlow};
  return adaptive_frames::drive<core::IndicatorState, core::State, road_train::NoParams, N>(
      series, lanes, KamaDriver{multipliers, p, want_ef}, [&](std::size_t i, core::State&& s) {
        return core::IndicatorState::make(series[i], p, multipliers, s);
      });
}

#define ORVIK_KAMA_BY_ASSETS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                   \
      indicator_types::OptionalOutputs);
ORVIK_KAMA_BY_ASSETS(2)
ORVIK_KAMA_BY_ASSETS(4)
ORVIK_KAMA_BY_ASSETS(8)
ORVIK_KAMA_BY_ASSETS(16)
#undef ORVIK_KAMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::kama
