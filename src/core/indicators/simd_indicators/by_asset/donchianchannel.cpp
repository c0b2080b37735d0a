#include "indicators/simd_indicators/by_asset/donchianchannel.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/donchian_frames.hpp"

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

// The setting is the window span, period - 1.
struct Frame : donchian_frames::Channel {
  using Settings = std::uint64_t;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, p); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p - 1;
  }

  static DonchianChannelDriver driver(const Settings& span, OptionalOutputs) { return {span}; }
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
