#include "indicators/simd_indicators/by_asset/donchianchannel.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::donchianchannel {

namespace core = indicators::donchianchannel;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

// The asset lanes scan straight up to a window span of 20, blocks of 8 past it.
constexpr std::size_t kStraight = 20;

template <std::size_t K>
void DonchianChannelDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                                     road_train::LaneStates<core::State, K> states,
                                     road_train::LaneParams<road_train::NoParams, K>) const {
  std::array<std::uint64_t, K> spans;
  spans.fill(lookback);
  donchianchannel_simd::advance<K, kStraight>(spans, inputs, outputs, states);
}

#define ORVIK_DONCHIAN_KERNEL(K)                                                                       \
  template void DonchianChannelDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                                   road_train::LaneStates<core::State, K>,             \
                                                   road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_DONCHIAN_KERNEL(1)
ORVIK_DONCHIAN_KERNEL(2)
ORVIK_DONCHIAN_KERNEL(4)
ORVIK_DONCHIAN_KERNEL(8)
ORVIK_DONCHIAN_KERNEL(16)
#undef ORVIK_DONCHIAN_KERNEL

namespace {

// No lane is warmed up: each starts from its first high and low with trails
// of period - 1, so its first bar rescans the whole first window.
struct Frame {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 3;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = core::Periods;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, p); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings{p, p - 1};
  }

  static frames::Layout<3> layout(const Settings& s, std::size_t length, OptionalOutputs) {
    const std::size_t n = length - s.second;
    return {.warm_up = s.second, .lookback = s.second, .lengths = {n, n, n}};
  }

  static LaneState seed(const Settings& s, const Inputs<2>& in, const frames::Lines<3>&) {
    return LaneState::seed(in[0][0], in[1][0], s.second);
  }

  static DonchianChannelDriver driver(const Settings& s, OptionalOutputs) { return {s.second}; }

  static IndicatorState state(const Settings& s, const Inputs<2>& in, LaneState&& lane) {
    return IndicatorState::make(lane, in[0], in[1], s);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<Inputs<2>, N>& inputs, const std::array<double, 1>& options, OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BY_ASSETS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<Inputs<2>, N>&, const std::array<double, 1>&, OptionalOutputs);
ORVIK_BY_ASSETS(2)
ORVIK_BY_ASSETS(4)
ORVIK_BY_ASSETS(8)
ORVIK_BY_ASSETS(16)
#undef ORVIK_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::donchianchannel
