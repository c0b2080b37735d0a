#include "indicators/simd_indicators/by_asset/stoch.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stoch {

namespace core = indicators::stoch;

template <std::size_t K>
void StochDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<road_train::NoParams, K>) const {
  ORVIK_ASSERT(!inputs[0].empty(), "stoch lane without input series");
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::uint64_t kp = periods.k_period;
  const std::size_t window = inputs[0][0].size();
  const std::size_t run = window > kp ? window - kp : 0;
  const stoch_simd::LaneConstants<K> c{Counts<K>::splat(kp - 1),
                                       Lanes<K>::splat(periods.multipliers.first),
                                       Lanes<K>::splat(periods.multipliers.second)};
  stoch_simd::assets::advance<K>(inputs, outputs, states, run, c, [&](std::size_t i) {
    stoch_simd::Bar<K> bar;
    for (std::size_t s = 0; s < 3; ++s) bar[s] = Lanes<K>::gather([&](std::size_t l) { return inputs[l][s][kp + i]; });
    return bar;
  });
}

#define ORVIK_STOCH_KERNEL(K)                                                                   \
  template void StochDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_STOCH_KERNEL(1)
ORVIK_STOCH_KERNEL(2)
ORVIK_STOCH_KERNEL(4)
ORVIK_STOCH_KERNEL(8)
ORVIK_STOCH_KERNEL(16)
#undef ORVIK_STOCH_KERNEL

namespace {

struct Frame : stoch_frames::Description {
  using Settings = core::Periods;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 3>& options,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_data(options)); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return core::Periods::from(options);
  }

  static StochDriver driver(const Settings& p, indicator_types::OptionalOutputs) { return {p}; }

  // The lanes left every ring laid out from the slot where its last run
  // began; the one-series layout makes the saved state the one-series one.
  static IndicatorState state(const Settings& p, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    lane.align_rings(in[0].size(), p.k_period);
    return IndicatorState::make(std::move(lane), in[0], in[1], p.multipliers, p.k_period);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 3>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return stoch_frames::in_output_order(frames::by_assets<Frame, N>(inputs, options, optional_outputs));
}

#define ORVIK_STOCH_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 3>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_STOCH_BY_ASSETS(2)
ORVIK_STOCH_BY_ASSETS(4)
ORVIK_STOCH_BY_ASSETS(8)
ORVIK_STOCH_BY_ASSETS(16)
#undef ORVIK_STOCH_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::stoch
