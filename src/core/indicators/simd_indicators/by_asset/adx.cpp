#include "indicators/adx.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adx {

namespace core = indicators::adx;
using Lane = adx_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    adx_simd::run<K>(in, out, states);
  }
};

using Frame = average_directional_frames::AssetsFrame<average_directional_frames::Adx, Driver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::adx
