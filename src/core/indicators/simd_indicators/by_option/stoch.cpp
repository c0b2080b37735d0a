#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/stoch.hpp"

#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stoch {

namespace core = indicators::stoch;
using stoch_simd::LaneState;

// A lane's own periods and the reciprocals its means multiply by.
using StochLaneParams = core::Periods;

// A set of periods per lane, in its parameter.
struct StochDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<StochLaneParams, K> params) const {
    stoch_simd::run(in, out, states, [&](std::size_t j) { return params[j]->k_period; });
  }
};

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, stoch_frames::ByOptions<StochDriver>)

}  // namespace orvik::indicators::simd_indicators::by_option::stoch
