#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::donchianchannel {

namespace core = indicators::donchianchannel;
using Lane = extreme_lanes::Range<double>;

namespace {

// Every lane under one period.
struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    donchianchannel_simd::run(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = donchian_frames::ChannelAssets<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::donchianchannel
