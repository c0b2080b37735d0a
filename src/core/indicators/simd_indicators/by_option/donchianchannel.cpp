#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::donchianchannel {

namespace core = indicators::donchianchannel;
using Lane = extreme_lanes::Range<double>;

namespace {

// A period per lane, its parameter.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    donchianchannel_simd::run(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = donchian_frames::ChannelOptions<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::donchianchannel
