#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/stoch.hpp"

#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stoch {

namespace core = indicators::stoch;

// Every lane under one set of periods, the lanes in lock step
// (stoch_simd::assets::run).
struct StochDriver {
  core::Multipliers multipliers;  // (1 / k_slow, 1 / d_period)
  std::uint64_t k_period = 0;     // the extremes' window, and every lane's lookback

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    stoch_simd::assets::run<K>(multipliers, k_period, in, out, states);
  }
};

ORVIK_DEFINE_BY_ASSETS(core, stoch_frames::ByAssets<StochDriver>)

ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(core, stoch_frames::Checks, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::stoch
