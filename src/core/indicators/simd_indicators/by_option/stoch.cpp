#include "indicators/simd_indicators/by_option/stoch.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stoch {

namespace core = indicators::stoch;

template <std::size_t K>
void StochDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<StochLaneParams, K> params) const {
  ORVIK_ASSERT(!outputs[0].empty(), "stoch lane without output lines");
  const std::size_t run = outputs[0][stoch_simd::kLineD].size();
  stoch_simd::LaneConstants<K> c{Counts<K>::zero(), Lanes<K>::zero(), Lanes<K>::zero()};
  for (std::size_t l = 0; l < K; ++l) {
    ORVIK_ASSERT(params[l] != nullptr, "stoch lane without its periods");
    c.lookback.set(l, params[l]->k_period - 1);
    c.k_multiplier.set(l, params[l]->multipliers.first);
    c.d_multiplier.set(l, params[l]->multipliers.second);
  }
  // Every lane views the same series at the same bar: read it once, from lane 0.
  const std::uint64_t at = params[0]->k_period;
  stoch_simd::options::advance<K>(inputs, outputs, states, run, c, [&](std::size_t i) {
    stoch_simd::Bar<K> bar;
    for (std::size_t s = 0; s < 3; ++s) bar[s] = Lanes<K>::splat(inputs[0][s][at + i]);
    return bar;
  });
}

#define ORVIK_STOCH_KERNEL(K)                                                                   \
  template void StochDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<StochLaneParams, K>) const;
ORVIK_STOCH_KERNEL(1)
ORVIK_STOCH_KERNEL(2)
ORVIK_STOCH_KERNEL(4)
ORVIK_STOCH_KERNEL(8)
ORVIK_STOCH_KERNEL(16)
#undef ORVIK_STOCH_KERNEL

namespace {

struct Frame : stoch_frames::Description {
  using Params = StochLaneParams;

  static std::uint64_t min_length(const std::array<double, 3>& set) { return core::min_data(set); }

  static types::Result<void> check(const std::array<double, 3>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 3>& set) { return core::Periods::from(set); }

  static StochDriver driver(indicator_types::OptionalOutputs) { return {}; }

  // Each lane kept its own ring positions: already the one-series layout.
  static IndicatorState state(const Params& p, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    return IndicatorState::make(std::move(lane), in[0], in[1], p.multipliers, p.k_period);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 3>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return stoch_frames::in_output_order(frames::by_options<Frame, N>(inputs, options, optional_outputs));
}

#define ORVIK_STOCH_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<3>&, const std::array<std::array<double, 3>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_STOCH_BY_OPTIONS(2)
ORVIK_STOCH_BY_OPTIONS(4)
ORVIK_STOCH_BY_OPTIONS(8)
ORVIK_STOCH_BY_OPTIONS(16)
#undef ORVIK_STOCH_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::stoch
