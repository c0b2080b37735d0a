/*
 * Runs trend mode for several assets in lanes under one α. The frame checks α and the lengths,
 * sizes the lines and seeds each asset through the one-series State; the driver then advances
 * those states with the mode and the selected lines fixed for the whole call. At the end state()
 * joins each lane state to α and its stored multipliers.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trendmode.hpp"

#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/trendmode_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trendmode {

namespace core = indicators::trendmode;
using trendmode_simd::Selection;

// What every lane shares: the triple of the call's α (computed for every α,
// (1, 2, 1) at 0, read only when not adaptive), the selection and the mode.
struct TrendModeDriver {
  core::Multipliers multipliers;
  bool has_optional = false;
  bool has_cycle = false;
  bool has_peak = false;
  bool adaptive = false;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    fma_chain::flattened([&] {
      trendmode_simd::run_assets<K>(in, out, states, adaptive, core::cc::weights(multipliers),
                                    Selection{has_optional, has_cycle, has_peak});
    });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 3;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    double alpha;
    Selection selection;
  };

  // α before any asset; a NaN α fails valid_alpha.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs flags) {
    // A bad α together with a short asset is therefore InvalidOptions, not a length error.
    if (!core::valid_alpha(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    if (auto ok = frames::each_long_enough(assets, core::min_data()); !ok) return types::fail(ok.error());
    // The flags are resolved once. layout() sizes the optional lines from this selection and
    // driver() copies it, so the lanes' idea of which lines exist agrees with the lengths
    // allotted.
    return Settings{options[0], trendmode_simd::selection(flags)};
  }
  static frames::Layout<3> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    // One value per bar from bar kWarmUp - 1 on: a series of exactly kWarmUp bars gives m = 1, the
    // single cell the seed fills. The subtraction is unsigned, so the length check must have
    // passed before this runs.
    const std::size_t m = length - (core::kWarmUp - 1);
    return {.warm_up = core::kWarmUp,
            .lookback = 0,
            .lengths = {m, s.selection.has_cycle ? m : 0, s.selection.has_peak ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return core::State::init_state(in[0], lines, s.alpha);
  }
  // Takes multipliers() where state() takes stored_multipliers(): at α = 0 the driver holds (1, 2,
  // 1) while the returned state holds (0, 0, 0). The two are not interchangeable.
  static TrendModeDriver driver(const Settings& s, indicator_types::OptionalOutputs) {
    return {core::cc::multipliers(s.alpha), s.selection.has_optional, s.selection.has_cycle, s.selection.has_peak,
            core::adaptive(s.alpha)};
  }
  // The states carry the one-series triple: (0, 0, 0) unless α > 0.
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& st) {
    return {s.alpha, core::stored_multipliers(s.alpha), st};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::trendmode
