#include "indicators/natr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::natr {

namespace core = indicators::natr;
using Lane = atr_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    atr_simd::run<K, atr_simd::Lines::Natr>(in, out, states);
  }
};

using Frame = true_range_frames::AssetsFrame<atr_simd::Lines::Natr, Driver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::natr
