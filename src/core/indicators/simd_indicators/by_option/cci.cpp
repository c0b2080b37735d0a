#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/cci_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::cci {

namespace core = indicators::cci;
using cci_simd::Lane;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Lane, K> params) const {
    std::array<Lane, K> lanes;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "cci lane without its option set");
      lanes[j] = *params[j];
    }
    cci_simd::options<K>(in, out, states, lanes);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = Lane;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, 1.0 / static_cast<double>(p)};
  }
  // The seeding fills the ring over bars 0 .. P − 1 and rolls it to bar 2P − 3.
  static frames::Layout<outputs> layout(const Params& s, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    const std::uint64_t p = s.period;
    return {.warm_up = 2 * p - 2,
            .lookback = 0,
            .lengths = {n - (2 * p - 2), selected(flags, 0) ? n - p : 0, selected(flags, 1) ? n - p : 0,
                        selected(flags, 2) ? n : 0}};
  }
  static LaneState seed(const Params& s, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return core::State::init_state(in[0], in[1], in[2], s.period, {l[1], l[2], l[3]});
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<inputs>&, LaneState&& state) {
    return IndicatorState{std::move(state), s.multiplier, s.period};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::cci
