#include "indicators/simd_indicators/by_option/supersmoother.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::supersmoother {

namespace core = indicators::supersmoother;
using types::IndicatorError;

template <std::size_t K>
void SuperSmootherDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                                   road_train::LaneStates<core::State, K> states,
                                   road_train::LaneParams<Params, K> params) const {
  // A lane without parameters (the frame always gives them) computes with zeros.
  Lanes<K> c2 = Lanes<K>::zero(), c3 = Lanes<K>::zero(), c1 = Lanes<K>::zero();
  for (std::size_t j = 0; j < K; ++j) {
    if (params[j] == nullptr) continue;
    c2.set(j, std::get<0>(params[j]->multipliers));
    c3.set(j, std::get<1>(params[j]->multipliers));
    c1.set(j, std::get<2>(params[j]->multipliers));
  }
  supersmoother_simd::run<K, lane_pairs::Input::Shared>(inputs, outputs, states, c2, c3, c1 * 0.5);
}

#define ORVIK_KERNEL(K)                                                                                 \
  template void SuperSmootherDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                   road_train::LaneStates<core::State, K>,                              \
                                   road_train::LaneParams<Params, K>) const;
ORVIK_KERNEL(1)
ORVIK_KERNEL(2)
ORVIK_KERNEL(4)
ORVIK_KERNEL(8)
ORVIK_KERNEL(16)
#undef ORVIK_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = supersmoother::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }

  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t n = common::to_count(set[0]);
    return {n, core::multipliers(n)};
  }

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period, .lookback = 0, .lengths = {length - p.period}};
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    LaneState st;
    st.warm_up(in[0].first(p.period), p.multipliers);
    return st;
  }

  static SuperSmootherDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& st) {
    return {p.multipliers, st};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BY_OPTIONS(N)                                                                                   \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_BY_OPTIONS(2)
ORVIK_BY_OPTIONS(4)
ORVIK_BY_OPTIONS(8)
ORVIK_BY_OPTIONS(16)
#undef ORVIK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::supersmoother
