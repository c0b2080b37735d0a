#include "indicators/ao.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ao_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

namespace core = indicators::ao;

namespace {

using Lane = ao_simd::Lane<double>;

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Lane, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    ao_simd::run<K>(inputs, outputs, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 4;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  struct Settings {};

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, options>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_data()); !ok) return types::fail(ok.error());
    return Settings{};
  }

  static frames::Layout<outputs> layout(const Settings&, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    return {.warm_up = core::kLong,
            .lookback = core::kLong,
            .lengths = {n - core::kLong, selected(flags, 0) ? n - core::kShort : 0,
                        selected(flags, 1) ? n - core::kLong : 0, selected(flags, 2) ? n : 0}};
  }

  static LaneState seed(const Settings&, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    const core::State s = core::State::init_state(in[0], in[1], l[3], l[1]);
    return {s.short_sum, s.long_sum};
  }

  static Driver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Settings&, const indicator_types::Inputs<inputs>& in, LaneState&& s) {
    return IndicatorState{core::State::after(in[0], in[1], s.short_sum, s.long_sum),
                          {core::kShortMultiplier, core::kLongMultiplier}};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
