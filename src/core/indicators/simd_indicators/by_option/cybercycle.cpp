#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/cybercycle_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::cybercycle {

namespace core = indicators::cybercycle;

namespace {

// One α, converted once per call.
struct Set {
  core::Multipliers multipliers;
  core::Weights<double> weights;
};

// Every lane steps with its set's weights (all zero where a lane has none);
// all read lane 0's series, since every set stands at the same bar of it.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Set, K> params) const {
    cybercycle_simd::run<K>(in, out, states, true, [&](std::size_t j) {
      return params[j] != nullptr ? params[j]->weights : core::Weights<double>{0.0, 0.0, 0.0};
    });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  // Every set's α before the series; a NaN α fails valid_alpha.
  template <std::size_t N>
  static types::Result<void> check_all(const indicator_types::Inputs<1>& inputs,
                                       const frames::OptionSets<1, N>& sets, indicator_types::OptionalOutputs) {
    for (const auto& set : sets)
      if (!core::valid_alpha(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return common::validate_inputs(std::span<const common::Series>(inputs), core::kMinData);
  }
  static Params params(const std::array<double, 1>& set) {
    const core::Multipliers m = core::multipliers(set[0]);
    return {m, core::weights(m)};
  }
  // Seeded with the warm-up alone (it does not depend on α): the lanes
  // compute bar 6 on, every cell of both lines.
  static frames::Layout<2> layout(const Params&, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - core::State::kWarmUp;
    return {.warm_up = core::State::kWarmUp,
            .lookback = 0,
            .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }
  static core::State seed(const Params&, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return core::State::seed_warmup(in[0]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, core::State&& lane) {
    return {p.multipliers, lane};
  }
};

}  // namespace

using CycleOptionDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::cybercycle
