#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/hma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::hma {

namespace core = indicators::hma;
using types::IndicatorError;
using ring_buffer::single_buffer::generic_buffer::Buffer;

namespace {

struct Driver {
  core::Multipliers multipliers;
  std::uint64_t period;  // offset of the newest value in a lane's input window
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // Each run starts the rings from their oldest difference in slot 0, as
    // the assets' saved states have always had them.
    for (core::State* s : states) {
      Buffer<double>& ring = s->prev_diff;
      ring.vals = ring.to_ordered_vec();
      ring.index = 0;
      ring.prev_idx = ring.capacity - 1;
    }
    const auto c = core::Constants<double>::from(multipliers);
    hma_simd::run<K>(inputs, outputs, states, [&](std::size_t) { return period; }, [&](std::size_t) { return c; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t period;
    std::uint64_t period2;
    std::uint64_t warm_up;  // p + s
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, core::min_data(p)); !ok) return types::fail(ok.error());
    if (!core::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return Settings{p, p >> 1, p + core::sqrt_period(p), core::multipliers(p)};
  }

  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.warm_up, .lookback = s.period, .lengths = {length - s.warm_up}};
  }

  static core::State seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::State::init_state(in[0], s.period).second;
  }

  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) {
    return {s.multipliers, s.period};
  }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], std::move(final), s.period, s.period2, s.multipliers);
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::hma
