#include "indicators/simd_indicators/by_option/cvi.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/cvi_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::cvi {

namespace core = indicators::cvi;
using cvi_simd::Params;
using cvi_simd::Ring;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Ring, K> states,
                road_train::LaneParams<Params, K> params) const {
    cvi_simd::run_options<K>(in, out, states, params);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 1;
  using LaneState = Ring;
  using IndicatorState = core::IndicatorState;
  using Params = cvi_simd::Params;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, ema::multipliers(p)};
  }
  static frames::Layout<1> layout(const Params& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = 2 * s.period - 1, .lengths = {length - (2 * s.period - 1)}};
  }
  static Ring seed(const Params& s, const indicator_types::Inputs<inputs>& in, const frames::Lines<1>&) {
    return core::init_state(in[0], in[1], s.period);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<inputs>&, Ring&& ring) {
    return {std::move(ring), s.multipliers};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::cvi
