#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::fosc {

namespace core = indicators::fosc;
using Lane = linreg_simd::LaneOf<core::FoscLines, double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    linreg_simd::run<core::FoscLines, K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = regression_frames::OptionsFrame<core::FoscLines, Driver>;

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::fosc
