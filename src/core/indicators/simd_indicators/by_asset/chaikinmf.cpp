#include "indicators/simd_indicators/by_asset/chaikinmf.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/chaikinmf_simd/assets.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::chaikinmf {

namespace core = indicators::chaikinmf;

template <std::size_t K>
void ChaikinMfDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                               road_train::LaneStates<core::IndicatorState, K> states,
                               road_train::LaneParams<road_train::NoParams, K>) const {
  ORVIK_ASSERT(!inputs[0].empty(), "chaikinmf lane without input series");
  // No lookback: the rings carry the past, the windows hold the run's bars.
  const std::size_t run = inputs[0][0].size();
  std::array<ad_simd::LaneBars, K> bars;
  std::array<double*, K> out;
  for (std::size_t j = 0; j < K; ++j) {
    for (std::size_t s = 0; s < 4; ++s) bars[j][s] = inputs[j][s].data();
    out[j] = outputs[j][0].data();
  }
  chaikinmf_simd::assets::advance<K>(states.data(), bars.data(), out.data(), run);
}

#define ORVIK_CHAIKINMF_KERNEL(K)                                                                   \
  template void ChaikinMfDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                             road_train::LaneStates<core::IndicatorState, K>,       \
                                             road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_CHAIKINMF_KERNEL(1)
ORVIK_CHAIKINMF_KERNEL(2)
ORVIK_CHAIKINMF_KERNEL(4)
ORVIK_CHAIKINMF_KERNEL(8)
ORVIK_CHAIKINMF_KERNEL(16)
#undef ORVIK_CHAIKINMF_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 4, options = 1, outputs = 1;
  using LaneState = core::IndicatorState;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t period;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(options)); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings{common::to_count(options[0])};
  }

  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.period, .lookback = 0, .lengths = {length - s.period}};
  }

  static LaneState seed(const Settings& s, const indicator_types::Inputs<4>& in, const frames::Lines<1>&) {
    return core::IndicatorState::init_state(in, s.period);
  }

  static ChaikinMfDriver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }

  // The lanes kept every ring in the one-series layout.
  static IndicatorState state(const Settings&, const indicator_types::Inputs<4>&, LaneState&& lane) {
    return std::move(lane);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_CHAIKINMF_BY_ASSETS(N)                                                                       \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_CHAIKINMF_BY_ASSETS(2)
ORVIK_CHAIKINMF_BY_ASSETS(4)
ORVIK_CHAIKINMF_BY_ASSETS(8)
ORVIK_CHAIKINMF_BY_ASSETS(16)
#undef ORVIK_CHAIKINMF_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::chaikinmf
