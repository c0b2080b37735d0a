#include "indicators/simd_indicators/by_option/willr.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/willr_frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::willr {

namespace core = indicators::willr;

template <std::size_t K>
void WillrDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<std::uint64_t, K> params) const {
  ORVIK_ASSERT(!outputs[0].empty(), "willr lane without output lines");
  const std::size_t run = outputs[0][willr_simd::kWillr].size();
  Counts<K> lookback = Counts<K>::zero();
  for (std::size_t l = 0; l < K; ++l) {
    ORVIK_ASSERT(params[l] != nullptr && *params[l] >= 1, "willr lane without its period");
    lookback.set(l, *params[l] - 1);
  }
  // Every lane views the same series at the same bar: read it once, from lane 0.
  const std::uint64_t at = *params[0];
  const willr_simd::Selection selection{has_optional, has_min, has_max};
  willr_simd::advance<K>(inputs, outputs, states, run, lookback, selection, [&](std::size_t i) {
    willr_simd::Bar<K> bar;
    for (std::size_t s = 0; s < 3; ++s) bar[s] = Lanes<K>::splat(inputs[0][s][at + i]);
    return bar;
  });
}

#define ORVIK_WILLR_KERNEL(K)                                                                   \
  template void WillrDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<std::uint64_t, K>) const;
ORVIK_WILLR_KERNEL(1)
ORVIK_WILLR_KERNEL(2)
ORVIK_WILLR_KERNEL(4)
ORVIK_WILLR_KERNEL(8)
ORVIK_WILLR_KERNEL(16)
#undef ORVIK_WILLR_KERNEL

namespace {

struct Frame : willr_frames::Description {
  using Params = std::uint64_t;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_length(core::period_of(set));
  }

  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return core::period_of(set); }

  static WillrDriver driver(indicator_types::OptionalOutputs flags) {
    const willr_simd::Selection s = willr_simd::Selection::from(flags);
    return {s.has_optional, s.has_min, s.has_max};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<3>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_WILLR_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<3>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_WILLR_BY_OPTIONS(2)
ORVIK_WILLR_BY_OPTIONS(4)
ORVIK_WILLR_BY_OPTIONS(8)
ORVIK_WILLR_BY_OPTIONS(16)
#undef ORVIK_WILLR_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::willr
