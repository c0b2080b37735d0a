/*
 * Runs the triple exponential average over several assets by joining the shared cascade frame,
 * told its lines by TemaLines, to a small driver that passes the lanes on to tema_simd.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tema.hpp"

#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/tema_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tema {

namespace core = indicators::tema;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<tema_simd::Lane<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The driver has no fields, so whatever depends on the period has to travel in the lane
    // states.
    tema_simd::run<K>(in, out, states);
  }
};

using Frame = exponential_frames::CascadeAssetsFrame<exponential_frames::TemaLines, Driver>;

}  // namespace

using TemaDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::tema
