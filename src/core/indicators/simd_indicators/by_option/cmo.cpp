#include "indicators/simd_indicators/by_option/cmo.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::by_option::cmo {

namespace core = indicators::cmo;

// Each lane's period count is its parameter.
struct CmoDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<std::uint64_t, K> params) const {
    cmo_simd::advance<K>(inputs, outputs, states, [&](std::size_t l) { return *params[l]; });
  }
};

namespace {

struct Frame : cmo_simd::Lane {
  using Params = std::uint64_t;  // the period count

  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 2); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static core::State seed(Params period, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::State::init_state(in[0], period);
  }

  static CmoDriver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_CMO_BY_OPTIONS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>(   \
      const indicator_types::Inputs<core::kInputs>&, const std::array<std::array<double, 1>, N>&,            \
      indicator_types::OptionalOutputs);
ORVIK_CMO_BY_OPTIONS(2)
ORVIK_CMO_BY_OPTIONS(4)
ORVIK_CMO_BY_OPTIONS(8)
ORVIK_CMO_BY_OPTIONS(16)
#undef ORVIK_CMO_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::cmo
