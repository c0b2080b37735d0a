#include "indicators/simd_indicators/by_asset/ema.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ema {

namespace core = indicators::ema;

template <std::size_t K>
void EmaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<double, K> states,
                         road_train::LaneParams<road_train::NoParams, K>) const {
  ema_simd::run_single<K, ema_simd::Input::PerLane>(inputs, outputs, states, Lanes<K>::splat(multipliers.second),
                                                    Lanes<K>::splat(multipliers.first));
}

template <std::size_t N>
std::pair<std::array<double, N>, core::Multipliers> init_state(const std::array<std::span<const double>, N>& series,
                                                               std::uint64_t period) {
  const core::Multipliers m = core::multipliers(period);
  const Lanes<N> alpha = Lanes<N>::splat(m.first), decay = Lanes<N>::splat(m.second);
  Lanes<N> v = Lanes<N>::gather([&](std::size_t l) { return series[l][0]; });
  for (std::uint64_t t = 1; t < period; ++t)
    v = core::smooth(v, decay, Lanes<N>::gather([&](std::size_t l) { return series[l][t]; }), alpha);
  std::array<double, N> seeds;
  v.store(seeds.data());
  return {seeds, m};
}

namespace {

struct Frame : exponential_frames::SingleAssetsFrame<core::IndicatorState, core::multipliers, EmaDriver> {
  template <std::size_t N>
  static std::array<double, N> seed_lanes(Settings p, const frames::Assets<1, N>& assets,
                                          const std::array<frames::Lines<1>, N>&) {
    std::array<std::span<const double>, N> series;
    for (std::size_t i = 0; i < N; ++i) series[i] = assets[i][0];
    return init_state<N>(series, p).first;
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_EMA_BY_ASSETS(N)                                                                              \
  template std::pair<std::array<double, N>, core::Multipliers> init_state<N>(                              \
      const std::array<std::span<const double>, N>&, std::uint64_t);                                        \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_EMA_BY_ASSETS(2)
ORVIK_EMA_BY_ASSETS(4)
ORVIK_EMA_BY_ASSETS(8)
ORVIK_EMA_BY_ASSETS(16)
#undef ORVIK_EMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ema
