#include "indicators/simd_indicators/by_asset/vhf.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vhf {

namespace core = indicators::vhf;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

template <std::size_t K>
void VhfDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<road_train::NoParams, K>) const {
  std::array<std::uint64_t, K> periods;
  periods.fill(period);
  vhf_simd::advance<K>(periods, inputs, outputs, donchian_frames::Filter::kLine, states);
}

#define ORVIK_VHF_KERNEL(K)                                                                          \
  template void VhfDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,         \
                                       road_train::LaneStates<core::State, K>,                        \
                                       road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_VHF_KERNEL(1)
ORVIK_VHF_KERNEL(2)
ORVIK_VHF_KERNEL(4)
ORVIK_VHF_KERNEL(8)
ORVIK_VHF_KERNEL(16)
#undef ORVIK_VHF_KERNEL

namespace {

struct Frame : donchian_frames::Filter {
  using Settings = std::uint64_t;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }

  static VhfDriver driver(const Settings& p, OptionalOutputs) { return {p}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<Inputs<1>, N>& inputs, const std::array<double, 1>& options, OptionalOutputs optional_outputs) {
  return Frame::drop_placeholders(frames::by_assets<Frame, N>(inputs, options, optional_outputs));
}

#define ORVIK_BY_ASSETS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<Inputs<1>, N>&, const std::array<double, 1>&, OptionalOutputs);
ORVIK_BY_ASSETS(2)
ORVIK_BY_ASSETS(4)
ORVIK_BY_ASSETS(8)
ORVIK_BY_ASSETS(16)
#undef ORVIK_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::vhf
