#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/willr.hpp"

#include "indicators/simd_indicators/willr_frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::willr {

namespace core = indicators::willr;
using willr_frames::Lane;

namespace {

// A period per lane: lanes of one period share their blocks.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    willr_simd::run(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = willr_frames::ByOptions<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::willr
