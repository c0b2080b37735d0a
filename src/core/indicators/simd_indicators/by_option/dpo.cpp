#include "indicators/simd_indicators/by_option/dpo.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::by_option::dpo {

namespace core = indicators::dpo;

using Params = dpo_simd::Params;

// Each lane's constants come with its Params. Whether `sma` is written
// follows from its output line, which the frame leaves empty when it is not
// selected.
struct DpoDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<Params, K> params) const {
    dpo_simd::advance<K>(inputs, outputs, states, [&](std::size_t l) -> const Params& { return *params[l]; });
  }
};

namespace {

struct Frame : dpo_simd::Lane {
  using Params = dpo::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 1); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return Params::of(common::to_count(set[0])); }
  static DpoDriver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_DPO_BY_OPTIONS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>(   \
      const indicator_types::Inputs<core::kInputs>&, const std::array<std::array<double, 1>, N>&,            \
      indicator_types::OptionalOutputs);
ORVIK_DPO_BY_OPTIONS(2)
ORVIK_DPO_BY_OPTIONS(4)
ORVIK_DPO_BY_OPTIONS(8)
ORVIK_DPO_BY_OPTIONS(16)
#undef ORVIK_DPO_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::dpo
