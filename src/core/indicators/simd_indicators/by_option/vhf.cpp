#include "indicators/simd_indicators/by_option/vhf.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vhf {

namespace core = indicators::vhf;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

template <std::size_t K>
void VhfDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<std::uint64_t, K> params) const {
  std::array<std::uint64_t, K> periods{};
  for (std::size_t l = 0; l < K; ++l) {
    ORVIK_ASSERT(params[l] != nullptr, "vhf lane without its period");
    periods[l] = *params[l];
  }
  vhf_simd::advance<K>(periods, inputs, outputs, donchian_frames::Filter::kLine, states);
}

#define ORVIK_VHF_KERNEL(K)                                                                          \
  template void VhfDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,         \
                                       road_train::LaneStates<core::State, K>,                        \
                                       road_train::LaneParams<std::uint64_t, K>) const;
ORVIK_VHF_KERNEL(1)
ORVIK_VHF_KERNEL(2)
ORVIK_VHF_KERNEL(4)
ORVIK_VHF_KERNEL(8)
ORVIK_VHF_KERNEL(16)
#undef ORVIK_VHF_KERNEL

namespace {

// A lane's parameter is its period.
struct Frame : donchian_frames::Filter {
  using Params = std::uint64_t;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }

  // valid_period also turns NaN away, which would count as a period of 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static VhfDriver driver(OptionalOutputs) { return {}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options, OptionalOutputs optional_outputs) {
  return Frame::drop_placeholders(frames::by_options<Frame, N>(inputs, options, optional_outputs));
}

#define ORVIK_BY_OPTIONS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const Inputs<1>&, const std::array<std::array<double, 1>, N>&, OptionalOutputs);
ORVIK_BY_OPTIONS(2)
ORVIK_BY_OPTIONS(4)
ORVIK_BY_OPTIONS(8)
ORVIK_BY_OPTIONS(16)
#undef ORVIK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::vhf
