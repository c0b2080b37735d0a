/*
 * Advances the cyber-cycle Fisher transform of several assets in lanes under one α. Frame checks α
 * and the lengths, seeds each asset through its first output, and builds a driver whose
 * multipliers, mode and line selection hold for the whole call. The final lanes are then moved
 * into the returned states together with α.
 */
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ccfisher_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ccfisher {

namespace core = indicators::ccfisher;
namespace cc = indicators::cybercycle;

// The call's α as its multipliers and mode, and the selection, shared by
// every lane and run.
struct CCFisherDriver {
  cc::Multipliers multipliers;
  bool want_cycle_or_peak;
  bool want_trendmode;
  bool want_cycle;
  bool want_peak;
  // Derived from α once per call, so the lanes of a group cannot differ in mode.
  bool adaptive;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    const ccfisher_simd::Selection sel{want_cycle_or_peak, want_trendmode, want_cycle, want_peak};
    fma_chain::flattened([&] { ccfisher_simd::assets::run<K>(in, out, states, multipliers, adaptive, sel); });
  }
};

namespace {

struct Shared {
  double alpha;
  ccfisher_simd::Selection selection;
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 5;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = Shared;

  // α before the assets; a NaN α fails valid_alpha.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs flags) {
    // Tested first, so an invalid α is InvalidOptions even when an asset is too short as well.
    if (!core::valid_alpha(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    if (auto ok = frames::each_long_enough(assets, core::kMinData); !ok) return types::fail(ok.error());
    return Settings{options[0], ccfisher_simd::selection_of(flags)};
  }
  // Seeded through bar 55, as the one-series call: cell 0 of every line.
  static frames::Layout<5> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    // The length check in check keeps this unsigned subtraction from wrapping. With 100 bars and
    // the first output at bar 55, m is 45: seeding writes cell 0, and the lanes write cells 1 to
    // 44 from bars 56 to 99. With the minimum of 56 bars, m is 1 and seeding alone fills the
    // lines.
    const std::size_t m = length - core::kFirstOutput;
    const ccfisher_simd::Selection& sel = s.selection;
    return {.warm_up = core::kMinData,
            .lookback = 0,
            .lengths = {m, m, sel.want_trendmode ? m : 0, sel.want_cycle ? m : 0, sel.want_peak ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<5>& lines) {
    return core::State::init_state(in[0], lines, s.alpha);
  }
  static CCFisherDriver driver(const Settings& s, indicator_types::OptionalOutputs) {
    const ccfisher_simd::Selection& sel = s.selection;
    return {core::multipliers(s.alpha), sel.want_cycle_or_peak, sel.want_trendmode, sel.want_cycle,
            sel.want_peak,              core::adaptive(s.alpha)};
  }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& lane) {
    // The multipliers are derived again from the same α as the driver's, so the returned state
    // carries the ones its lane was stepped with.
    return {s.alpha, core::multipliers(s.alpha), std::move(lane)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ccfisher
