#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adxr {

namespace core = indicators::adxr;

namespace {

// One factor pair for every lane.
struct Driver {
  indicators::adx::Multipliers multipliers;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    adxr_simd::run<K, false>(in, out, states, [this](std::size_t) { return multipliers; });
  }
};

using Frame = average_directional_frames::AssetsFrame<average_directional_frames::Adxr, Driver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::adxr
