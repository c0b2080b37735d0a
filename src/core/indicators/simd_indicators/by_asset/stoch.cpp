#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/stoch.hpp"

#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stoch {

namespace core = indicators::stoch;
using stoch_simd::LaneState;

namespace {

// Every lane under one set of periods.
struct Driver {
  std::uint64_t k_period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    stoch_simd::run(in, out, states, [&](std::size_t) { return k_period; });
  }
};

using Frame = stoch_frames::ByAssets<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::stoch
