#include "indicators/simd_indicators/by_option/kama.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_option::kama {

namespace core = indicators::kama;

template <std::size_t K>
void KamaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                          road_train::LaneStates<core::State, K> states,
                          road_train::LaneParams<Params, K> params) const {
  // Periods differ from lane to lane; the kama window is the run.
  std::array<kama_simd::Smoothing, K> lanes;
  const auto lane_params = window_lanes::params(params);
  for (std::size_t k = 0; k < K; ++k) lanes[k] = *lane_params[k];
  kama_simd::advance<K>(states, inputs, outputs, lanes, ef_output, outputs[0][0].size());
}

#define ORVIK_KAMA_KERNEL(K)                                                                            \
  template void KamaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,     \
                                   road_train::LaneStates<core::State, K>, road_train::LaneParams<Params, K>) const;
ORVIK_KAMA_KERNEL(1)
ORVIK_KAMA_KERNEL(2)
ORVIK_KAMA_KERNEL(4)
ORVIK_KAMA_KERNEL(8)
ORVIK_KAMA_KERNEL(16)
#undef ORVIK_KAMA_KERNEL

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  const std::span<const double> x = inputs[0];
  const auto periods = adaptive_frames::periods_over_sets<N>(x, options);
  if (!periods) return types::fail(periods.error());
  const bool want_ef = indicator_types::selected(optional_outputs, 0);

  std::array<Params, N> params;
  for (std::size_t i = 0; i < N; ++i) params[i] = {(*periods)[i], {core::kFast, core::kSlow}};
  std::vector<adaptive_frames::Lane<core::State, Params>> lanes(N);
  for (std::size_t i = 0; i < N; ++i) {
    auto& lane = lanes[i];
    const std::uint64_t p = params[i].period;
    const std::size_t cells = x.size() - p;
    lane.lines.emplace_back(cells);
    lane.lines.emplace_back(want_ef ? cells : 0);
    lane.state = core::State::init_state(x, p, lane.lines[0], lane.lines[1]);
    lane.windows = {adaptive_frames::tail(lane.lines[0], 1), adaptive_frames::tail(lane.lines[1], 1)};
    lane.warm_up = p + 1;
    lane.params = &params[i];
  }
  return adaptive_frames::drive<core::IndicatorState, core::State, Params, N>(
      adaptive_frames::same_series<N>(x), lanes, KamaDriver{want_ef}, [&](std::size_t i, core::State&& s) {
        return core::IndicatorState::make(x, params[i].period, params[i].multipliers, s);
      });
}

#define ORVIK_KAMA_BY_OPTIONS(N)                                                                                  \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                  \
      indicator_types::OptionalOutputs);
ORVIK_KAMA_BY_OPTIONS(2)
ORVIK_KAMA_BY_OPTIONS(4)
ORVIK_KAMA_BY_OPTIONS(8)
ORVIK_KAMA_BY_OPTIONS(16)
#undef ORVIK_KAMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::kama
