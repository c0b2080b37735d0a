#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ultosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::ultosc {

namespace core = indicators::ultosc;
using ultosc_simd::Periods;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Periods, K> params) const {
    std::array<Periods, K> periods;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "ultosc lane without its option set");
      periods[j] = *params[j];
    }
    ultosc_simd::options<K>(in, out, states, periods);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = Periods;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) {
    return {common::to_count(set[0]), common::to_count(set[1]), common::to_count(set[2])};
  }
  // The seeding steps bars 1 .. long and writes the oscillator of bar long.
  static frames::Layout<outputs> layout(const Params& p, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    return {.warm_up = p[2] + 1,
            .lookback = 0,
            .lengths = {n - p[2], selected(flags, 0) ? n - 1 : 0, selected(flags, 1) ? n - 1 : 0},
            .seeded = 1};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return core::State::init_state(in[0], in[1], in[2], p, l[0], l[1], l[2]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return IndicatorState{std::move(s), {p[0], p[1]}};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::ultosc
