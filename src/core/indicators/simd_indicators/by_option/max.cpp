#include "indicators/max.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/extreme_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::max {

namespace core = indicators::max;
using extreme_frames::Lane;

namespace {

// A period per lane, its parameter its lookback: lanes of one period share
// their rows.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    extreme_simd::run<core::Policy>(in, out, states, [&](std::size_t j) { return *params[j] + 1; });
  }
};

using Frame = extreme_frames::ByOptions<core::Side, Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::max
