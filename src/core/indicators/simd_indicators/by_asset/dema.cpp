/*
 * Computes the double EMA of several assets by plugging the dema lane kernel into the cascade
 * frame, set up for DemaLines.
 */
#include "indicators/dema.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/dema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dema {

namespace core = indicators::dema;

namespace {

// Holds no period: the kernel gets only series, outputs and states, so each lane's state must
// already carry its factors.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<dema_simd::Lane<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    dema_simd::run<K>(in, out, states);
  }
};

using Frame = exponential_frames::CascadeAssetsFrame<exponential_frames::DemaLines, Driver>;

}  // namespace

using DemaDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::dema
