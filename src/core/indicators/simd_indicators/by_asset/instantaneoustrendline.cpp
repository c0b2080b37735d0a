/*
 * Runs the instantaneous trendline over several assets in lanes, with one required line and three
 * optional ones. The check turns the caller's flags into a Selection, which then serves as the
 * frame's settings: the layout sizes the lines by it and the driver passes it to the kernel at
 * each run. Seeding uses the one-series state's initialiser, and the lane state is returned as the
 * indicator state.
 */
#include "indicators/instantaneoustrendline.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/instantaneoustrendline_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::instantaneoustrendline {

namespace core = indicators::instantaneoustrendline;
using instantaneoustrendline_simd::Selection;

struct ItDriver {
  Selection selection;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    fma_chain::flattened([&] { instantaneoustrendline_simd::run<K>(in, out, states, selection); });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 0, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = Selection;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs flags) {
    if (auto ok = frames::each_long_enough(assets, core::min_data()); !ok) return types::fail(ok.error());
    Selection s;
    s.trigger = indicator_types::selected(flags, 0);
    s.dc_period = indicator_types::selected(flags, 1);
    s.alpha = indicator_types::selected(flags, 2);
    // One flag for the whole optional group: with only flag 1 set, dc_period and any are true
    // while trigger and alpha stay false.
    s.any = s.trigger || s.dc_period || s.alpha;
    return s;
  }
  static frames::Layout<4> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    // Lines are counted from hd::kWarmUp, while the lanes start at core::kWarmUp; seeded = 1
    // accounts for the cell already written by then. An unselected line gets length 0, so flag 1
    // alone gives lengths m, 0, m, 0.
    const std::size_t m = length - core::hd::kWarmUp;
    return {.warm_up = core::kWarmUp,
            .lookback = 0,
            .lengths = {m, s.trigger ? m : 0, s.dc_period ? m : 0, s.alpha ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Settings&, const indicator_types::Inputs<1>& in, const frames::Lines<4>& lines) {
    return core::State::init_state(in[0], lines);
  }
  static ItDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
  static IndicatorState state(const Settings&, const indicator_types::Inputs<1>&, LaneState&& s) { return {s}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::instantaneoustrendline
