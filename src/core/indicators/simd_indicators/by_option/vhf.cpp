#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/vhf.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vhf {

namespace core = indicators::vhf;
using Lane = vhf_simd::Lane<double>;

namespace {

// A period per lane, its parameter.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    vhf_simd::run(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = donchian_frames::FilterOptions<Driver>;

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vhf
