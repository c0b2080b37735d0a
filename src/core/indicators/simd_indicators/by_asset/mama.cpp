/*
 * Runs MAMA over several assets in lanes under one pair of limits. The check gathers the limits
 * and the line selection into one settings value, which every later step reads. Seeding takes the
 * limits for the warm-up, the driver carries them with the selection into the kernel, and the
 * final state stores them beside the lane's state.
 */
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include <utility>

#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/mama_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mama {

namespace core = indicators::mama;
using mama_simd::Selection;

// The call's limits, shared by every lane, and the selection.
struct MamaDriver {
  double fast_limit;
  double slow_limit;
  Selection selection;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    // The kernel asks for limits by lane; here the index is ignored and every lane gets the same
    // pair.
    const auto limits = [this](std::size_t) { return std::pair{fast_limit, slow_limit}; };
    fma_chain::flattened([&] { mama_simd::run<K, mama_simd::Bars::PerLane>(in, out, states, limits, selection); });
  }
};

namespace {

struct Shared {
  double fast_limit = 0.0;
  double slow_limit = 0.0;
  Selection selection;
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = Shared;

  // Every asset's length first, then the limits.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs flags) {
    if (auto ok = frames::each_long_enough(assets, core::min_data()); !ok) return types::fail(ok.error());
    if (!core::valid_limits(options[0], options[1])) return types::fail(types::IndicatorError::InvalidOptions);
    Settings s{options[0], options[1], {}};
    // The two required lines have no flags, so flag 0 stands for the third line and flag 1 for the
    // fourth.
    s.selection.dc_period_requested = indicator_types::selected(flags, 0);
    s.selection.alpha_requested = indicator_types::selected(flags, 1);
    s.selection.optional_requested = s.selection.dc_period_requested || s.selection.alpha_requested;
    return s;
  }
  static frames::Layout<4> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    // The lines begin at hd::kWarmUp but the lanes only at core::kWarmUp, with seeded = 1 marking
    // the cell that the seeding fills. With flag 1 alone the lengths are m, m, 0, m. The
    // subtraction is unsigned and depends on the length check.
    const std::size_t m = length - core::hd::kWarmUp;
    return {.warm_up = core::kWarmUp,
            .lookback = 0,
            .lengths = {m, m, s.selection.dc_period_requested ? m : 0, s.selection.alpha_requested ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<4>& lines) {
    return core::State::init_state(in[0], lines, s.fast_limit, s.slow_limit);
  }
  static MamaDriver driver(const Settings& s, indicator_types::OptionalOutputs) {
    return {s.fast_limit, s.slow_limit, s.selection};
  }
  // The limits are not part of the lane state, so they are added back here to make the indicator
  // state complete.
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& st) {
    return {st, s.fast_limit, s.slow_limit};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::mama
