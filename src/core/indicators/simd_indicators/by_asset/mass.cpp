/*
 * Runs the mass index over several assets in lanes, from two input series and one period. The
 * period count is the only setting: it fixes the required length, the size of the warm-up and the
 * seeding. The same constant multipliers go to the seeding, the kernel and the final state, and
 * the three must agree for a continued series to match.
 */
#include "indicators/mass.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/mass_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mass {

namespace core = indicators::mass;
using core::State;

namespace {

struct Driver {
  // Asks the engine to pass the lanes two at a time.
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    mass_simd::run_assets<K>(in, out, states, core::kMultipliers);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 1;
  using LaneState = State;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& opts, indicator_types::OptionalOutputs) {
    // Counted before the period is validated because the length rule needs it; a series that is
    // too short is therefore reported ahead of a bad period.
    const std::uint64_t p = common::to_count(opts[0]);
    if (auto ok = frames::each_valid(assets, core::min_length(p)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as a ring of 0 slots.
    if (!common::valid_period(opts[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  // The seeding consumes bars 0 .. p + 15 and writes the line's first cell.
  static frames::Layout<1> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs) {
    // The last seeded bar already gives a value, hence the one less in the length. With p = 25 and
    // 100 bars, the seeding takes 41 bars, the line has 60 cells, and the lanes fill the 59 after
    // the first.
    return {.warm_up = p + core::kFirstRatio, .lengths = {length - (p + core::kFirstRatio - 1)}, .seeded = 1};
  }
  static State seed(Settings p, const indicator_types::Inputs<inputs>& in, const frames::Lines<1>& lines) {
    return State::init_state(in[0], in[1], p, core::kMultipliers, lines[0]);
  }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<inputs>&, State&& final) {
    return {std::move(final), core::kMultipliers};
  }
};

}  // namespace

using MassDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::mass
