/*
 * Runs MACD over several assets by plugging a small driver into the shared moving average
 * difference frame.
 */
#include "indicators/macd.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ma_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::macd {

namespace core = indicators::macd;

namespace {

struct Driver {
  // P is left open because the lane parameters are ignored: the kernel works from the inputs,
  // outputs and lane states alone.
  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<macd_simd::Lane<double>, K> states, road_train::LaneParams<P, K>) const {
    macd_simd::run<K>(in, out, states);
  }
};

using Frame = ma_difference_frames::MacdAssetsFrame<Driver>;

}  // namespace

using MacdDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::macd
