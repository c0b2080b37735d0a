/*
 * Computes the forecast oscillator of several assets by running the shared regression kernel with
 * FoscLines, inside the regression frame for assets.
 */
#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::fosc {

namespace core = indicators::fosc;
using Lane = linreg_simd::LaneOf<core::FoscLines, double>;

namespace {

struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The kernel asks for a period per lane; all lanes get the same one. The line set must match
    // the one Lane is built from.
    linreg_simd::run<core::FoscLines, K>(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = regression_frames::AssetsFrame<core::FoscLines, Driver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::fosc
