#include "indicators/simd_indicators/by_asset/highpass.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/highpass_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::highpass {

namespace core = indicators::highpass;
using types::IndicatorError;

template <std::size_t K>
void HighPassDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                              road_train::LaneStates<core::State, K> states,
                              road_train::LaneParams<road_train::NoParams, K>) const {
  highpass_simd::run<K, lane_pairs::Input::PerLane>(inputs, outputs, states, Lanes<K>::splat(multipliers.first),
                                                    Lanes<K>::splat(multipliers.second));
}

#define ORVIK_KERNEL(K)                                                                            \
  template void HighPassDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                   road_train::LaneStates<core::State, K>,                         \
                                   road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_KERNEL(1)
ORVIK_KERNEL(2)
ORVIK_KERNEL(4)
ORVIK_KERNEL(8)
ORVIK_KERNEL(16)
#undef ORVIK_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t period;
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t n = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(n, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return Settings{n, core::multipliers(n)};
  }

  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.period, .lookback = 0, .lengths = {length - s.period}};
  }

  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    LaneState st;
    st.warm_up(in[0].first(s.period), s.multipliers);
    return st;
  }

  static HighPassDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multipliers}; }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& st) {
    return {s.multipliers, st};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BY_ASSETS(N)                                                                                   \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_BY_ASSETS(2)
ORVIK_BY_ASSETS(4)
ORVIK_BY_ASSETS(8)
ORVIK_BY_ASSETS(16)
#undef ORVIK_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::highpass
