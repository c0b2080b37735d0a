#include "indicators/simd_indicators/by_option/wma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::wma {

namespace core = indicators::wma;
using types::IndicatorError;

template <std::size_t K>
void WmaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<Params, K> params) const {
  // Lookbacks differ from lane to lane; the output window is the run.
  const std::size_t run = outputs[0][0].size();
  std::array<const double*, K> newest, leaving;
  std::array<double*, K> wma_out, sma_out;
  Lanes<K> inv = Lanes<K>::zero(), divisor = Lanes<K>::zero(), weight = Lanes<K>::zero();
  for (std::size_t k = 0; k < K; ++k) {
    const Params& p = *params[k];
    leaving[k] = inputs[k][0].data();
    newest[k] = leaving[k] + p.period;
    wma_out[k] = outputs[k][0].data();
    sma_out[k] = outputs[k][1].data();
    inv.set(k, std::get<0>(p.multipliers));
    divisor.set(k, std::get<1>(p.multipliers));
    weight.set(k, std::get<2>(p.multipliers));
  }
  wma_simd::SimdState<K> lanes = wma_simd::SimdState<K>::make(states);
  wma_simd::advance(lanes, run, newest, leaving, inv, divisor, weight, wma_out, with_sma ? &sma_out : nullptr);
  lanes.write_states(states);
}

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = wma::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_data(common::to_count(set[0]));
  }

  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {core::multipliers(p), p};
  }

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p.period;
    return {.warm_up = p.period,
            .lookback = p.period,
            .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }

  static core::State seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return core::State::init_state(in[0].first(p.period));
  }

  static WmaDriver driver(indicator_types::OptionalOutputs flags) { return {indicator_types::selected(flags, 0)}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], p.multipliers, final, p.period);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_WMA_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_WMA_BY_OPTIONS(2)
ORVIK_WMA_BY_OPTIONS(4)
ORVIK_WMA_BY_OPTIONS(8)
ORVIK_WMA_BY_OPTIONS(16)
#undef ORVIK_WMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::wma
