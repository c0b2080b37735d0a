#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adxr {

namespace core = indicators::adxr;

namespace {

// Each lane's factor pair comes with its parameters.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<ema_simd::Params, K> params) const {
    adxr_simd::run<K, true>(in, out, states, [params](std::size_t j) { return params[j]->multipliers; });
  }
};

using Frame = average_directional_frames::OptionsFrame<average_directional_frames::Adxr, Driver>;

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::adxr
