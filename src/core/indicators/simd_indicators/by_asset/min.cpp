#include "indicators/min.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/extreme_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::min {

namespace core = indicators::min;
using extreme_frames::Lane;

namespace {

// Every lane under one period: lanes share their blocks four at a time.
struct Driver {
  std::uint64_t span;  // the period
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    extreme_simd::run<core::Policy>(in, out, states, [&](std::size_t) { return span; }, extreme_simd::kRescans);
  }
};

using Frame = extreme_frames::ByAssets<core::Side, Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::min
