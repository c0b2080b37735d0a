#include "indicators/ad.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ad {

namespace core = indicators::ad;
using Lane = double;  // the line

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    ad_simd::run<K>(in, out, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 0, outputs = 1;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  struct Settings {};

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_data()); !ok) return types::fail(ok.error());
    return Settings{};
  }
  static frames::Layout<1> layout(Settings, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = 0, .lookback = 0, .lengths = {length}};
  }
  static Lane seed(Settings, const indicator_types::Inputs<4>&, const frames::Lines<1>&) { return 0.0; }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<4>&, Lane&& s) { return {s}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ad
