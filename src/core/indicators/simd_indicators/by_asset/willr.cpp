#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/willr.hpp"

#include "indicators/simd_indicators/willr_frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::willr {

namespace core = indicators::willr;
using willr_frames::Lane;

namespace {

// Every lane under one period: lanes share their blocks four at a time.
struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    willr_simd::run(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = willr_frames::ByAssets<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::willr
