#include "indicators/hilberttransform.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/hilberttransform_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::hilberttransform {

namespace core = indicators::hilberttransform;

namespace {

// One option set, converted once per call.
struct Set {
  std::uint64_t ss_period;
  std::uint64_t hp_period;
  core::Multipliers multipliers;
  indicators::roofingfilter::Coefficients<double> coefficients;
};

// Every lane steps with its set's coefficients (all zero where a lane has
// none); all read lane 0's series, since every set stands at the same bar
// of it.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Set, K> params) const {
    hilberttransform_simd::run<K>(in, out, states, true, [&](std::size_t j) {
      return params[j] != nullptr ? params[j]->coefficients : indicators::roofingfilter::Coefficients<double>{};
    });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  // The larger period decides, a NaN one ignored: P + 8, saturating.
  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return core::min_length(core::larger_count(set[0], set[1]));
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!common::valid_period(set[0]) || !common::valid_period(set[1]))
      return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t n_ss = common::to_count(set[0]), n_hp = common::to_count(set[1]);
    const core::Multipliers m = indicators::roofingfilter::multipliers(n_ss, n_hp);
    return {n_ss, n_hp, m, indicators::roofingfilter::coefficients(m)};
  }
  // The seeding writes the first 7 roofing cells and the first P − H + 7
  // high-pass cells; the lanes write the rest and all of both components.
  static frames::Layout<4> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t larger = indicators::roofingfilter::warm_up(p.ss_period, p.hp_period);
    const std::uint64_t w = core::warm_up(larger);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, length - w, indicator_types::selected(flags, 0) ? length - larger : 0,
                        indicator_types::selected(flags, 1) ? length - p.hp_period : 0}};
  }
  static core::State seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<4>& lines) {
    return core::State::init_state(in[0], p.ss_period, p.hp_period, p.multipliers, lines[2], lines[3]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, core::State&& lane) {
    return {lane, p.multipliers};
  }
};

}  // namespace

using HilbertDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::hilberttransform
