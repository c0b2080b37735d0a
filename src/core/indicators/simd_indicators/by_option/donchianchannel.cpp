#include "indicators/simd_indicators/by_option/donchianchannel.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/donchian_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::donchianchannel {

namespace core = indicators::donchianchannel;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

template <std::size_t K>
void DonchianChannelDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                                     road_train::LaneStates<core::State, K> states,
                                     road_train::LaneParams<std::uint64_t, K> params) const {
  std::array<std::uint64_t, K> spans{};
  for (std::size_t l = 0; l < K; ++l) spans[l] = params[l] != nullptr ? *params[l] : 0;
  donchianchannel_simd::advance<K, donchianchannel_simd::kStraight>(spans, inputs, outputs, states);
}

#define ORVIK_DONCHIAN_KERNEL(K)                                                                       \
  template void DonchianChannelDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                                   road_train::LaneStates<core::State, K>,             \
                                                   road_train::LaneParams<std::uint64_t, K>) const;
ORVIK_DONCHIAN_KERNEL(1)
ORVIK_DONCHIAN_KERNEL(2)
ORVIK_DONCHIAN_KERNEL(4)
ORVIK_DONCHIAN_KERNEL(8)
ORVIK_DONCHIAN_KERNEL(16)
#undef ORVIK_DONCHIAN_KERNEL

namespace {

// A lane's parameter is its window span, period - 1.
struct Frame : donchian_frames::Channel {
  using Params = std::uint64_t;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  // valid_period also turns NaN away, whose window span would wrap.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]) - 1; }

  static DonchianChannelDriver driver(OptionalOutputs) { return {}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const Inputs<2>& inputs, const std::array<std::array<double, 1>, N>& options, OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BY_OPTIONS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const Inputs<2>&, const std::array<std::array<double, 1>, N>&, OptionalOutputs);
ORVIK_BY_OPTIONS(2)
ORVIK_BY_OPTIONS(4)
ORVIK_BY_OPTIONS(8)
ORVIK_BY_OPTIONS(16)
#undef ORVIK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::donchianchannel
