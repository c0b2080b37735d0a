#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::rsi {

namespace core = indicators::rsi;
using Lane = rsi_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    rsi_simd::run<K>(in, out, states);
  }
};

struct Frame : relative_strength_frames::PeriodAssets<core::min_length> {
  static constexpr std::size_t outputs = 1;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p + 1, .lookback = 0, .lengths = {length - p - 1}};
  }
  static Lane seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return rsi_simd::lane(core::State::init_state(in[0], p), core::multipliers(p));
  }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, Lane&& s) {
    return {rsi_simd::state(s), core::multipliers(p)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::rsi
