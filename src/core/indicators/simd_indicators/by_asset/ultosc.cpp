#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ultosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ultosc {

namespace core = indicators::ultosc;
using ultosc_simd::Periods;

namespace {

struct Driver {
  Periods periods;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    ultosc_simd::assets<K>(in, out, states, periods);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = Periods;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& o, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(o)); !ok) return types::fail(ok.error());
    if (!core::valid_options(o)) return types::fail(types::IndicatorError::InvalidOptions);
    return Periods{common::to_count(o[0]), common::to_count(o[1]), common::to_count(o[2])};
  }
  // The seeding steps bars 1 .. long and writes the oscillator of bar long.
  static frames::Layout<outputs> layout(const Settings& p, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    return {.warm_up = p[2] + 1,
            .lookback = 0,
            .lengths = {n - p[2], selected(flags, 0) ? n - 1 : 0, selected(flags, 1) ? n - 1 : 0},
            .seeded = 1};
  }
  static LaneState seed(const Settings& p, const indicator_types::Inputs<inputs>& in,
                        const frames::Lines<outputs>& l) {
    return core::State::init_state(in[0], in[1], in[2], p, l[0], l[1], l[2]);
  }
  static Driver driver(const Settings& p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(const Settings& p, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return IndicatorState{std::move(s), {p[0], p[1]}};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ultosc
