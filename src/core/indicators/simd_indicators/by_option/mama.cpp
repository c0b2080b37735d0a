/*
 * Computes MAMA under several pairs of limits, one pair per lane, over a single shared series. The
 * frame validates and copies each pair, seeds a one-series state with it and hands that state to
 * the driver for the remaining bars. Afterwards the lane state and its limits together form the
 * returned indicator state.
 */
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include <utility>

#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/mama_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::mama {

namespace core = indicators::mama;
using mama_simd::Selection;

// One option set, copied by the frame; each lane reads its own.
struct Limits {
  double fast_limit = 0.0;
  double slow_limit = 0.0;
};

struct MamaDriver {
  Selection selection;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Limits, K> params) const {
    // Each lane's parameter pointer is read without a null test, so every lane must carry a set.
    // That holds while all sets start at the same bar and run as one full group.
    const auto limits = [&](std::size_t j) { return std::pair{params[j]->fast_limit, params[j]->slow_limit}; };
    fma_chain::flattened([&] { mama_simd::run<K, mama_simd::Bars::Shared>(in, out, states, limits, selection); });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = Limits;

  // The series is tested first, then every set in the caller's order.
  static std::uint64_t min_length(const std::array<double, 2>&) { return core::min_data(); }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_limits(set[0], set[1])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) { return {set[0], set[1]}; }
  static frames::Layout<4> layout(const Params&, std::size_t length, indicator_types::OptionalOutputs flags) {
    // The subtraction cannot wrap once the length test has passed. Each line's first cell comes
    // from the seed, the rest from the lanes; an optional line that is not selected has length 0.
    const std::size_t m = length - core::hd::kWarmUp;
    return {.warm_up = core::kWarmUp,
            .lookback = 0,
            .lengths = {m, m, indicator_types::selected(flags, 0) ? m : 0, indicator_types::selected(flags, 1) ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<4>& lines) {
    return core::State::init_state(in[0], lines, p.fast_limit, p.slow_limit);
  }
  static MamaDriver driver(indicator_types::OptionalOutputs flags) {
    MamaDriver d;
    d.selection.dc_period_requested = indicator_types::selected(flags, 0);
    d.selection.alpha_requested = indicator_types::selected(flags, 1);
    // True when either optional line is wanted, so it must be derived after both flags are set.
    d.selection.optional_requested = d.selection.dc_period_requested || d.selection.alpha_requested;
    return d;
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {s, p.fast_limit, p.slow_limit};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::mama
