#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/hma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::hma {

namespace core = indicators::hma;
using types::IndicatorError;

namespace {

// One option set, precomputed once per call with the one-series operations.
struct Params {
  core::Multipliers multipliers;
  std::uint64_t period;   // offset of the newest value in the lane's input window
  std::uint64_t period2;  // period >> 1, kept in the saved state
};

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<Params, K> params) const {
    hma_simd::run<K>(
        inputs, outputs, states, [&](std::size_t k) { return params[k]->period; },
        [&](std::size_t k) { return core::Constants<double>::from(params[k]->multipliers); });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = hma::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_data(common::to_count(set[0]));
  }

  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!core::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {core::multipliers(p), p, p >> 1};
  }

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    const std::uint64_t warm_up = p.period + core::sqrt_period(p.period);
    return {.warm_up = warm_up, .lookback = p.period, .lengths = {length - warm_up}};
  }

  static core::State seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::State::init_state(in[0], p.period).second;
  }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], std::move(final), p.period, p.period2, p.multipliers);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::hma
