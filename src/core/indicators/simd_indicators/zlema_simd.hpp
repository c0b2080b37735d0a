#pragma once
// The zero-lag average lanes: a lane's record is its state (the average and
// its factor pair), stepped with the core's step template: its subtraction,
// addition and product go two lanes per operation, its fused multiply-add
// lane by lane through std::fma, so every lane's values are bit for bit those
// of the one-series calculation. With the frame pieces both forms share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/zlema.hpp"

namespace orvik::indicators::simd_indicators::zlema_simd {

namespace core = indicators::zlema;

template <class T>
struct Lane {
  T zlema{};
  T per{};
  T multiplier{};
  auto fields() { return std::tie(zlema, per, multiplier); }
};

// One option set: its period and lookback.
struct Params {
  std::uint64_t period;
  std::uint64_t lag;  // the lookback

  static Params of(std::uint64_t period) { return {period, core::lookback(period)}; }
};

// Lane j's window holds lag(j) values before the run.
template <std::size_t K, class Lag>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Lag&& lag) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? lag(j) : 0);  // the bar, the bar `lag` back
  });
  ema_simd::walk<4, K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs),
                            [](auto& s, const auto& x) { return std::array{core::step(s, x[0], x[1])}; });
}

// What the two frames share once a lane's Params are known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.lag, .lookback = p.lag, .lengths = {length - p.lag}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    const core::State s = core::State::init_state(in[0], p.period);
    return {s.zlema, s.per, s.multiplier};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], {s.zlema, s.per, s.multiplier}, p.lag);
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::zlema_simd
