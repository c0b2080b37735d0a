#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/stoch.hpp"

#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stoch {

namespace core = indicators::stoch;
using stoch_simd::LaneState;

namespace {

// A set of periods per lane, in its parameter.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<core::Periods, K> params) const {
    stoch_simd::run(in, out, states, [&](std::size_t j) { return params[j]->k_period; });
  }
};

using Frame = stoch_frames::ByOptions<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::stoch
