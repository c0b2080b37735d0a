#include "indicators/simd_indicators/by_asset/trvi.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/trvi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trvi {

namespace core = indicators::trvi;
using core::State;

namespace {

struct Driver {
  ema::Multipliers multipliers;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    trvi_simd::run_assets<K>(in, out, states, multipliers);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = State;
  using IndicatorState = core::IndicatorState;
  using Settings = trvi_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& opts, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(opts)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as a ring of 0 slots.
    if (!common::valid_period(opts[0])) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(opts[0]);
    return Settings{p, ema::multipliers(p)};
  }
  // The seeding consumes bars 0 .. 2p − 2. At p = 1 the ema line is one cell
  // shorter than trvi: the frame's spare leading cell takes the lane's
  // average of bar 1, which has no cell.
  static frames::Layout<3> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = 2 * s.period - 1, .lengths = core::lengths(length, s.period, flags)};
  }
  static State seed(const Settings& s, const indicator_types::Inputs<inputs>& in, const frames::Lines<3>& lines) {
    return State::init_state(in, s.period, lines[core::kTr], lines[core::kEma]);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multipliers}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<inputs>&, State&& final) {
    return {std::move(final), s.multipliers};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::trvi
