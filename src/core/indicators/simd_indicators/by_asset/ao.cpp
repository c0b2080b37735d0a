#include "indicators/ao.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ao_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

namespace core = indicators::ao;

// The lane driver: the multipliers and the selected lines, shared by every
// lane; its kernels step K assets' states packed side by side
// (ao_simd::SimdState).
struct AoDriver {
  ao_simd::Settings settings;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    ao_simd::next_run<K>(inputs, outputs, states, settings);
  }
};

namespace {

// Every asset checked first, in the caller's order, as its own call would
// be; each seeded on the one-series path over its first 34 bars, then
// stepped by the engine from bar 34 on.
struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {};

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, options>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_data()); !ok) return types::fail(ok.error());
    return Settings{};
  }

  // ao and long_sma from bar 34, short_sma from bar 5, medprice from bar 0:
  // the seeding writes the leading cells of the two longer lines.
  static frames::Layout<outputs> layout(const Settings&, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    return {.warm_up = core::kLong,
            .lookback = 0,
            .lengths = {n - core::kLong, selected(flags, 0) ? n - core::kShort : 0,
                        selected(flags, 1) ? n - core::kLong : 0, selected(flags, 2) ? n : 0}};
  }

  static LaneState seed(const Settings&, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return core::State::init_state(in[0], in[1], l[3], l[1]);
  }

  static AoDriver driver(const Settings&, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    const bool short_sma = selected(flags, 0), long_sma = selected(flags, 1), medprice = selected(flags, 2);
    return {{core::kShortMultiplier, core::kLongMultiplier, short_sma || long_sma || medprice, short_sma, long_sma,
             medprice}};
  }

  static IndicatorState state(const Settings&, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return IndicatorState{std::move(s), {core::kShortMultiplier, core::kLongMultiplier}};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

// Each asset's one-series calculation, after the same checks: the path the
// Python form takes. The engine's frame, a ring load and store per bar,
// costs a sixth more on short series and more again with optional lines.
// Two assets side by side once gained; since the one-series loop forms its
// medians as it reads the bars, each asset alone costs less (16 assets over
// 250,000 bars, a pair 3.7 ns a lane-bar, each alone 3.4).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets_each(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, core::kOptions>&,
    indicator_types::OptionalOutputs flags) {
  if (auto ok = frames::each_valid(inputs, core::min_data()); !ok) return types::fail(ok.error());
  indicator_types::BatchCalculation<core::IndicatorState> result;
  result.outputs.reserve(N);
  result.states.reserve(N);
  for (std::size_t i = 0; i < N; ++i) {
    auto c = core::indicator(inputs[i], {}, flags);
    result.outputs.push_back(std::move(c->outputs));
    result.states.push_back(std::move(c->state));
  }
  return result;
}

ORVIK_INSTANTIATE_BY_ASSETS_AS(core, indicator_by_assets_each)

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
