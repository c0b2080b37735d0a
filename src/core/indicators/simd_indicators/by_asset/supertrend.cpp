#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supertrend.hpp"

#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::supertrend {

namespace core = indicators::supertrend;
using Lane = supertrend_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    true_range_bands_simd::run_supertrend<K>(in, out, states);
  }
};

using Frame = true_range_bands_frames::AssetsFrame<true_range_bands_frames::SuperTrend, Driver, false>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::supertrend
