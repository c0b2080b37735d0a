#include "indicators/simd_indicators/by_option/vosc.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vosc {

namespace core = indicators::vosc;
using Lane = vosc_simd::Lane<double>;
using vosc_simd::Periods;

namespace {

// Each lane's periods travel in its parameters, its multipliers in its lane.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Periods, K> params) const {
    for (std::size_t j = 0; j < K; ++j) ORVIK_ASSERT(params[j] != nullptr, "vosc lane without its option set");
    vosc_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = Periods;

  static std::uint64_t min_length(const std::array<double, 2>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    return {common::to_count(set[0]), common::to_count(set[1])};
  }
  static frames::Layout<3> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return vosc_simd::layout(p, length, flags);
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return vosc_simd::seed(p, in[0], lines[1]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, Lane&& s) {
    return vosc_simd::state(p, in[0], s);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vosc
