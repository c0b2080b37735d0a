/*
 * Advances the cyber cycle of several assets in lanes under one shared α. Frame checks the call,
 * sizes the two lines, seeds each asset's state and packs what is returned; Driver steps the
 * seeded lanes K at a time. The multipliers that check derives from α feed the seeding, the
 * driver's weights and the saved state, so all three agree.
 */
#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cybercycle_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cybercycle {

namespace core = indicators::cybercycle;

namespace {

// One α for every lane; each lane reads its own series.
struct Driver {
  core::Weights<double> weights;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    // The lane index is ignored because one α serves all lanes.
    cybercycle_simd::run<K>(in, out, states, false, [&](std::size_t) { return weights; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    core::Multipliers multipliers;
  };

  // α before the data; a NaN α fails valid_alpha.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    if (!core::valid_alpha(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    // Must pass before layout runs, whose unsigned subtraction would wrap on a shorter series.
    if (auto ok = frames::each_long_enough(assets, core::kMinData); !ok) return types::fail(ok.error());
    return Settings{core::multipliers(options[0])};
  }
  // Seeded through bar 6, as the one-series call: cell 0 of both lines.
  static frames::Layout<2> layout(const Settings&, std::size_t length, indicator_types::OptionalOutputs flags) {
    // With 10 bars there are 4 cells: the seeding writes cell 0 from bars 0 to 6, and the lanes
    // write the other three from bars 7 to 9.
    const std::size_t cells = length - core::State::kWarmUp;
    return {.warm_up = core::kMinData,
            .lookback = 0,
            .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0},
            .seeded = 1};
  }
  static core::State seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in[0], s.multipliers, lines[0], lines[1]);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {core::weights(s.multipliers)}; }
  // Keeps the multipliers, not α, beside the lane state.
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, core::State&& lane) {
    return {s.multipliers, lane};
  }
};

}  // namespace

using CycleDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::cybercycle
