#include "indicators/dm.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dm {

namespace core = indicators::dm;
using Lane = dm_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    dm_simd::run<K>(in, out, states);
  }
};

using Frame = directional_frames::AssetsFrame<directional_frames::Kind::Dm, Driver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::dm
