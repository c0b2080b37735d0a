#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::donchianchannel {

namespace core = indicators::donchianchannel;

// Every lane under one window span, each reading its own series.
struct DonchianChannelDriver {
  std::uint64_t lookback = 0;  // the window span, period - 1
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    donchianchannel_simd::track<K, false>(in, out, states, [&](std::size_t) { return lookback; },
                                          donchianchannel_simd::kAssetStraightUpTo);
  }
};

ORVIK_DEFINE_BY_ASSETS(core, donchian_frames::Channel<DonchianChannelDriver>)

// Each asset's one-series calculation after the frame's checks.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(core, donchian_frames::ChannelChecks, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::donchianchannel
