/*
 * Runs one series under several values of α at once. Frame supplies what the batch code needs for
 * an option set: the checks, α, the line layout, the seeded state and the final state.
 * TrendModeOptionDriver then advances K seeded lanes together. The optional-output flags become
 * one Selection shared by the lanes, while α stays a parameter of its lane.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trendmode.hpp"

#include "common.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/trendmode_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::trendmode {

namespace core = indicators::trendmode;
using trendmode_simd::Selection;

// The selection, the same for every lane; each lane's α is its parameter.
struct TrendModeOptionDriver {
  bool has_optional = false;
  bool has_cycle = false;
  bool has_peak = false;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<double, K> params) const {
    // Finds α by lane index at the moment the kernel asks for it, so a lane's parameter pointer
    // has to be set before the run.
    const auto alpha = [&](std::size_t j) {
      ORVIK_ASSERT(params[j] != nullptr, "trend mode option lane without its alpha");
      return *params[j];
    };
    fma_chain::flattened(
        [&] { trendmode_simd::options::run<K>(in, out, states, alpha, Selection{has_optional, has_cycle, has_peak}); });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 3;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = double;  // the set's α

  // Every set's α before the series; a NaN α fails valid_alpha.
  template <std::size_t N>
  static types::Result<void> check_all(const indicator_types::Inputs<1>& inputs,
                                       const frames::OptionSets<1, N>& sets, indicator_types::OptionalOutputs) {
    // One bad α refuses the whole batch, and it does so even when the series is also too short:
    // InvalidOptions wins over the length error.
    for (const auto& set : sets)
      if (!core::valid_alpha(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return common::validate_inputs(std::span<const common::Series>(inputs), core::min_data());
  }
  static Params params(const std::array<double, 1>& set) { return set[0]; }
  static frames::Layout<3> layout(const Params&, std::size_t length, indicator_types::OptionalOutputs flags) {
    // Values start at the bar that completes the warm-up: with a warm-up of 56, a series of 60
    // bars gives 60 - 55 = 5. The subtraction is unsigned and would wrap on a shorter series, so
    // it depends on the length test in check_all.
    const std::size_t m = length - (core::kWarmUp - 1);
    return {.warm_up = core::kWarmUp,
            .lookback = 0,
            .lengths = {m, indicator_types::selected(flags, 0) ? m : 0, indicator_types::selected(flags, 1) ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Params& alpha, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return core::State::init_state(in[0], lines, alpha);
  }
  static TrendModeOptionDriver driver(indicator_types::OptionalOutputs flags) {
    const Selection s = trendmode_simd::selection(flags);
    return {s.has_optional, s.has_cycle, s.has_peak};
  }
  static IndicatorState state(const Params& alpha, const indicator_types::Inputs<1>&, LaneState&& st) {
    // α is stored beside the multipliers computed from that same α; a change to one without the
    // other would make a continued run differ.
    return {alpha, core::stored_multipliers(alpha), st};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::trendmode
