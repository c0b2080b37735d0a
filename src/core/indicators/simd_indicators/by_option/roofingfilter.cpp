#include "indicators/simd_indicators/by_option/roofingfilter.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/roofingfilter_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::roofingfilter {

namespace core = indicators::roofingfilter;
using types::IndicatorError;

template <std::size_t K>
void RoofingDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                             road_train::LaneStates<core::State, K> states,
                             road_train::LaneParams<Params, K> params) const {
  // A lane without parameters (the frame always gives them) computes with zeros.
  core::Coefficients<Lanes<K>> lanes = {Lanes<K>::zero(), Lanes<K>::zero(), Lanes<K>::zero(), Lanes<K>::zero(),
                                        Lanes<K>::zero()};
  for (std::size_t j = 0; j < K; ++j) {
    if (params[j] == nullptr) continue;
    const core::Coefficients<double> c = core::coefficients(params[j]->multipliers);
    lanes.c2.set(j, c.c2);
    lanes.c3.set(j, c.c3);
    lanes.h.set(j, c.h);
    lanes.a1.set(j, c.a1);
    lanes.g.set(j, c.g);
  }
  roofingfilter_simd::run<K, lane_pairs::Input::Shared>(inputs, outputs, states, lanes, with_highpass);
}

#define ORVIK_KERNEL(K)                                                                           \
  template void RoofingDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                   road_train::LaneStates<core::State, K>,                        \
                                   road_train::LaneParams<Params, K>) const;
ORVIK_KERNEL(1)
ORVIK_KERNEL(2)
ORVIK_KERNEL(4)
ORVIK_KERNEL(8)
ORVIK_KERNEL(16)
#undef ORVIK_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = roofingfilter::Params;

  // The larger period decides, a NaN one ignored.
  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(core::larger_count(set[0], set[1]), 1);
  }

  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!common::valid_period(set[0]) || !common::valid_period(set[1]))
      return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t n_ss = common::to_count(set[0]), n_hp = common::to_count(set[1]);
    return {n_ss, n_hp, core::multipliers(n_ss, n_hp)};
  }

  // The high-pass line is longer than the roofing line by W − n_hp cells,
  // which the seeding writes; the lanes write the rest.
  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t w = core::warm_up(p.ss_period, p.hp_period);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, indicator_types::selected(flags, 0) ? length - p.hp_period : 0}};
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return LaneState::init_state(in[0], p.ss_period, p.hp_period, p.multipliers, lines[1]);
  }

  static RoofingDriver driver(indicator_types::OptionalOutputs flags) {
    return {indicator_types::selected(flags, 0)};
  }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& st) {
    return {p.multipliers, st};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BY_OPTIONS(N)                                                                                   \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 2>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_BY_OPTIONS(2)
ORVIK_BY_OPTIONS(4)
ORVIK_BY_OPTIONS(8)
ORVIK_BY_OPTIONS(16)
#undef ORVIK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::roofingfilter
