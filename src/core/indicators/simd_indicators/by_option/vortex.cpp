#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vortex_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vortex {

namespace core = indicators::vortex;

namespace {

using Period = std::uint64_t;  // one option set's period count

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::IndicatorState, K> states,
                road_train::LaneParams<Period, K> params) const {
    std::array<std::uint64_t, K> periods;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "vortex lane without its option set");
      periods[j] = *params[j];
    }
    vortex_simd::options<K>(in, out, states, periods);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = core::IndicatorState;
  using IndicatorState = core::IndicatorState;
  using Params = Period;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) { return common::to_count(set[0]); }
  // The seeding takes bars 1 .. p into the window; the lines start at bar p + 1.
  static frames::Layout<outputs> layout(Params p, std::size_t n, indicator_types::OptionalOutputs flags) {
    return {.warm_up = p + 1,
            .lookback = 0,
            .lengths = {n - p - 1, n - p - 1, indicator_types::selected(flags, 0) ? n - 1 : 0}};
  }
  static LaneState seed(Params p, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return core::IndicatorState::init_state(in[0], in[1], in[2], p, l[2]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Params, const indicator_types::Inputs<inputs>&, LaneState&& s) { return std::move(s); }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vortex
