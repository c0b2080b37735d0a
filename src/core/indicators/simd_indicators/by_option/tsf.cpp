/*
 * Computes a regression forecast of one series under several periods. core::TsfLines selects the
 * variant of the shared regression code and has to be the same type in Lane, Driver and Frame, or
 * the lane states would not match the kernel.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tsf.hpp"

#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::tsf {

namespace core = indicators::tsf;
using Lane = linreg_simd::LaneOf<core::TsfLines, double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    linreg_simd::run<core::TsfLines, K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = regression_frames::OptionsFrame<core::TsfLines, Driver>;

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::tsf
