/*
 * Runs one series under several periods, each period first turned into Params. Frame adds the
 * length rule, the period check and the driver to zlema_simd::Lines, and Driver advances the
 * lanes.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/zlema.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/zlema_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::zlema {

namespace core = indicators::zlema;
using Lane = zlema_simd::Lane<double>;
using Params = zlema_simd::Params;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Params, K> params) const {
    // The lag is the one parameter the kernel looks up by lane; anything else in Params does not
    // pass through this call.
    zlema_simd::run<K>(in, out, states, [&](std::size_t j) { return params[j]->lag; });
  }
};

struct Frame : zlema_simd::Lines {
  using Params = zlema::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_length(common::to_count(set[0]));
  }
  static types::Result<void> check(const std::array<double, 1>& set) {
    // This refuses NaN along with periods below 1, so params, which does no test of its own, must
    // only be given a set that passed.
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return Params::of(common::to_count(set[0])); }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

using ZlemaDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::zlema
