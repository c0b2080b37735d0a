#include "indicators/adx.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adx {

namespace core = indicators::adx;
using Lane = adx_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<ema_simd::Params, K>) const {
    adx_simd::run_options<K>(in, out, states);
  }
};

using Frame = average_directional_frames::OptionsFrame<average_directional_frames::Adx, Driver>;

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::adx
