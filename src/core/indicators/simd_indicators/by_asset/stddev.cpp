#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stddev {

namespace core = indicators::stddev;
using Lane = stddev_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    stddev_simd::run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame : deviation_frames::PeriodAssets<1> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return deviation_frames::window_layout<2>(s.period, length, {true, indicator_types::selected(flags, 0)});
  }
  // Each square rounded before it is added, unlike the one-series seed.
  static Lane seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return stddev_simd::lane(core::State::init_rounded(in[0].first(s.period)), s);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.period}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, Lane&& final) {
    return IndicatorState::make(in[0], s.period, stddev_simd::state(final), s.multiplier);
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::stddev
