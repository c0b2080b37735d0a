#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::aroonosc {

namespace core = indicators::aroonosc;
using Lane = aroon_simd::Lane<double>;

namespace {

// A period per lane, in its parameter.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<aroon_frames::Scale, K> params) const {
    aroon_simd::run<core::OscLines>(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

using Frame = aroon_frames::ByOptions<core::OscLines, Driver>;

}  // namespace

using AroonoscDriver = Driver;

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::aroonosc
