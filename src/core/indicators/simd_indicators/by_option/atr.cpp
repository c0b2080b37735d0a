#include "indicators/atr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::atr {

namespace core = indicators::atr;
using Lane = atr_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K>) const {
    atr_simd::run_options<K, atr_simd::Lines::Atr>(in, out, states);
  }
};

using Frame = true_range_frames::OptionsFrame<atr_simd::Lines::Atr, Driver>;

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::atr
