/*
 * Runs the homodyne discriminator over several assets in lanes. The frame checks every series,
 * warms each asset up with the one-series state's own initialiser, and hands the remaining bars to
 * the driver, which steps K lanes at once. The final lane state then becomes the asset's indicator
 * state.
 */
#include "indicators/homodynediscriminator.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::homodynediscriminator {

namespace core = indicators::homodynediscriminator;

struct HomodyneDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    fma_chain::flattened([&] { homodynediscriminator_simd::run<K>(in, out, states); });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 0, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  // Empty because there are no options, yet check still needs a value to return on success.
  struct Settings {};

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_long_enough(assets, core::min_data()); !ok) return types::fail(ok.error());
    return Settings{};
  }
  static frames::Layout<1> layout(Settings, std::size_t length, indicator_types::OptionalOutputs) {
    // The seeding writes no output, so each bar from kWarmUp on gives one cell. The unsigned
    // subtraction relies on check having turned shorter series away, as it would wrap otherwise.
    return {.warm_up = core::kWarmUp, .lookback = 0, .lengths = {length - core::kWarmUp}};
  }
  static LaneState seed(Settings, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::State::init_state(in[0]);
  }
  static HomodyneDriver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<1>&, LaneState&& s) { return {s}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::homodynediscriminator
