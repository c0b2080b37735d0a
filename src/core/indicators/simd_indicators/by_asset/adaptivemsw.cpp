/*
 * Computes the adaptive sine wave of several assets in lanes, through the engine's frame over the
 * description below. The check reduces the optional-output flags to one bool, which then sets both
 * the third line's length and what the driver passes to the kernel. Lanes are seeded by the
 * one-series initialiser and keep its state type, so a finished lane is wrapped as the indicator
 * state without conversion.
 */
#include "indicators/adaptivemsw.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adaptivemsw_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adaptivemsw {

namespace core = indicators::adaptivemsw;

struct AdaptiveMswDriver {
  bool dc_period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    fma_chain::flattened([&] { adaptivemsw_simd::run<K>(in, out, states, dc_period); });
    // Follows the run because it works on the lines just written; it is given no states, so it
    // cannot disturb what the lanes carry on.
    adaptivemsw_simd::bound_leads<K>(in, out);
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 0, outputs = 3;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = bool;  // dc_period selected

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs flags) {
    if (auto ok = frames::each_long_enough(assets, core::min_data()); !ok) return types::fail(ok.error());
    return indicator_types::selected(flags, 0);
  }
  static frames::Layout<3> layout(Settings dc, std::size_t length, indicator_types::OptionalOutputs) {
    // Unsigned subtraction: a length below the warm-up would wrap, so check has to pass first.
    const std::size_t m = length - core::hd::kWarmUp;
    return {.warm_up = core::kWarmUp, .lookback = 0, .lengths = {m, m, dc ? m : 0}, .seeded = 1};
  }
  static LaneState seed(Settings, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return core::State::init_state(in[0], lines);
  }
  static AdaptiveMswDriver driver(Settings dc, indicator_types::OptionalOutputs) { return {dc}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<1>&, LaneState&& s) { return {s}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::adaptivemsw
