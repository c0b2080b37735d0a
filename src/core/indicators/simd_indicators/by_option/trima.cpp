/*
 * Computes one series under several periods, each period turned into a core::Weights that its lane
 * then reads through a pointer. Frame builds on trima_simd::Lines and adds the option side: the
 * length needed, the period check, the weights and the driver.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trima.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/trima_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::trima {

namespace core = indicators::trima;
using Lane = trima_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<core::Weights, K> params) const {
    // The explicit return type keeps this a reference; without it the lambda would copy the
    // Weights on each lookup.
    trima_simd::run<K>(in, out, states, [&](std::size_t j) -> const core::Weights& { return *params[j]; });
  }
};

struct Frame : trima_simd::Lines {
  using Params = core::Weights;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    // The period is not judged here: NaN goes into min_data as 0, and refusing it is left to
    // check.
    return core::min_data(common::to_count(set[0]));
  }
  // valid_period also turns NaN away, which would count as period 0: no window at all.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return Params::of(common::to_count(set[0])); }
  static auto driver(indicator_types::OptionalOutputs) { return Driver{}; }
};

}  // namespace

using TrimaDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::trima
