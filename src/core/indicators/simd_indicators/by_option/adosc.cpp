#include "indicators/simd_indicators/by_option/adosc.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/adosc_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adosc {

namespace core = indicators::adosc;

namespace {

// Bars whose increments are computed before the passes run over them: small
// enough to stay in the first-level cache while every pair of lanes reads it.
constexpr std::size_t kBlock = 1024;

}  // namespace

template <std::size_t K>
void AdoscDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<Params, K> params) const {
  ORVIK_ASSERT(inputs[0].size() == 4, "adosc lane without its four input series");
  // Every set stands at the same bar of the one series: lane 0's bars serve
  // all, and each bar's increment of the line is computed once per group.
  const std::size_t run = outputs[0][0].size();
  const double* high = inputs[0][0].data();
  const double* low = inputs[0][1].data();
  const double* close = inputs[0][2].data();
  const double* volume = inputs[0][3].data();
  std::array<const core::Multipliers*, K> m;
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(params[j] != nullptr, "adosc lane without its option set");
    m[j] = &params[j]->multipliers;
  }
  std::array<adosc_simd::LaneLines, K> lines = adosc_simd::lane_lines<K>(outputs);
  constexpr std::size_t G = std::min(K, adosc_simd::kPass);
  std::array<double, kBlock> inc;
  for (std::size_t from = 0; from < run; from += kBlock) {
    const std::size_t bars = std::min(kBlock, run - from);
    for (std::size_t t = 0; t < bars; ++t)
      inc[t] = indicators::ad::increment(high[from + t], low[from + t], close[from + t], volume[from + t]);
    for (std::size_t j = 0; j < K; j += G) {
      adosc_simd::advance_pass<G>(states.data() + j, m.data() + j, lines.data() + j, bars,
                                  [&inc](std::size_t t, const Lanes<G>& line) { return Lanes<G>::splat(inc[t]) + line; });
    }
    for (adosc_simd::LaneLines& lane : lines)
      for (double*& cells : lane)
        if (cells != nullptr) cells += bars;
  }
}

#define ORVIK_ADOSC_KERNEL(K)                                                                   \
  template void AdoscDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<Params, K>) const;
ORVIK_ADOSC_KERNEL(1)
ORVIK_ADOSC_KERNEL(2)
ORVIK_ADOSC_KERNEL(4)
ORVIK_ADOSC_KERNEL(8)
ORVIK_ADOSC_KERNEL(16)
#undef ORVIK_ADOSC_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 4, options = 2, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = adosc::Params;

  static std::uint64_t min_length(const std::array<double, 2>& set) { return common::to_count(set[1]); }

  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t S = common::to_count(set[0]), L = common::to_count(set[1]);
    return {S, L, core::multipliers(S, L)};
  }

  static frames::Layout<4> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adosc_simd::layout(p.short_count, p.long_count, length, flags);
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<4>& in, const frames::Lines<4>& lines) {
    return adosc_simd::seed(p.short_count, p.long_count, in, lines);
  }

  static AdoscDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<4>&, LaneState&& lane) {
    return {p.multipliers, lane};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<4>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_ADOSC_BY_OPTIONS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<4>&, const std::array<std::array<double, 2>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_ADOSC_BY_OPTIONS(2)
ORVIK_ADOSC_BY_OPTIONS(4)
ORVIK_ADOSC_BY_OPTIONS(8)
ORVIK_ADOSC_BY_OPTIONS(16)
#undef ORVIK_ADOSC_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::adosc
