#include "indicators/mass.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/mass_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::mass {

namespace core = indicators::mass;
using core::State;

namespace {

using Params = std::uint64_t;  // the period count

// Not by pairs: the group's ratios are formed once for all its lanes.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<State, K> states,
                road_train::LaneParams<Params, K>) const {
    mass_simd::run_options<K>(in, out, states, core::kMultipliers);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 1;
  using LaneState = State;
  using IndicatorState = core::IndicatorState;
  using Params = std::uint64_t;

  static std::uint64_t min_length(const std::array<double, options>& set) {
    return core::min_length(common::to_count(set[0]));
  }
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) { return common::to_count(set[0]); }
  // The seeding consumes bars 0 .. p + 15 and writes the line's first cell.
  static frames::Layout<1> layout(Params p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p + core::kFirstRatio, .lengths = {length - (p + core::kFirstRatio - 1)}, .seeded = 1};
  }
  static State seed(Params p, const indicator_types::Inputs<inputs>& in, const frames::Lines<1>& lines) {
    return State::init_state(in[0], in[1], p, core::kMultipliers, lines[0]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Params, const indicator_types::Inputs<inputs>&, State&& final) {
    return {std::move(final), core::kMultipliers};
  }
};

}  // namespace

using MassDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::mass
