#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/vhf.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vhf {

namespace core = indicators::vhf;
using Lane = vhf_simd::Lane<double>;

namespace {

// Every lane under one period.
struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    vhf_simd::run(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = donchian_frames::FilterAssets<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vhf
