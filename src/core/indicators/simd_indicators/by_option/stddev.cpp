#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stddev {

namespace core = indicators::stddev;
using Lane = stddev_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<stddev_simd::Window, K> params) const {
    stddev_simd::run<K>(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

struct Frame : deviation_frames::PeriodSets<1> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return deviation_frames::window_layout<2>(p.period, length, {true, indicator_types::selected(flags, 0)});
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return stddev_simd::lane(core::State::init_state(in[0].first(p.period)), p);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, Lane&& final) {
    return IndicatorState::make(in[0], p.period, stddev_simd::state(final), p.multiplier);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::stddev
