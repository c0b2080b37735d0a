#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/cci_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cci {

namespace core = indicators::cci;
using cci_simd::Lane;

namespace {

struct Driver {
  Lane lane;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    cci_simd::assets<K>(in, out, states, lane);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = Lane;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& o, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(o)); !ok) return types::fail(ok.error());
    if (!core::valid_options(o)) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(o[0]);
    return Lane{p, 1.0 / static_cast<double>(p)};
  }
  // The seeding fills the ring over bars 0 .. P − 1 and rolls it to bar 2P − 3.
  static frames::Layout<outputs> layout(const Settings& s, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    const std::uint64_t p = s.period;
    return {.warm_up = 2 * p - 2,
            .lookback = 0,
            .lengths = {n - (2 * p - 2), selected(flags, 0) ? n - p : 0, selected(flags, 1) ? n - p : 0,
                        selected(flags, 2) ? n : 0}};
  }
  static LaneState seed(const Settings& s, const indicator_types::Inputs<inputs>& in,
                        const frames::Lines<outputs>& l) {
    return core::State::init_state(in[0], in[1], in[2], s.period, {l[1], l[2], l[3]});
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<inputs>&, LaneState&& state) {
    return IndicatorState{std::move(state), s.multiplier, s.period};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::cci
