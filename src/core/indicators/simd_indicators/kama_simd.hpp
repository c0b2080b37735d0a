#pragma once
// Kaufman's adaptive average in lanes: a lane's average, its carried path and
// its smoothing constants. The ratio and its path come from the efficiency
// ratio's step (ef_simd.hpp), taken afresh where the one-series path is, the
// smoothing from the core's template, so every lane gives the one-series
// bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/kama.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::simd_indicators::kama_simd {

namespace core = indicators::kama;

template <class T>
struct Lane {
  T kama{};
  T sum{};   // the carried path
  T span{};  // fast - slow, one rounded subtraction
  T slow{};
  auto fields() { return std::tie(kama, sum, span, slow); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// A bar whose path is taken afresh (ef::afresh), the average stepped from
// the one before the bar.
struct Watched : ef_simd::Watched<Lane> {
  // Over one lane (double, pointer taps) or a pair of lanes alike `like`.
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R& before, const At& at, const Like& like) {
    const auto ratio = ef::afresh(after.sum, at[3], like.period);
    after.kama = core::smooth(before.kama, ratio, at[0][0], after.span, after.slow);
    return std::array{after.kama, ratio};
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  const auto ratio = ef_simd::advance(s.sum, x);
  s.kama = core::smooth(s.kama, ratio, x[0], s.span, s.slow);
  return std::array{s.kama, ratio};
};

// Lines [kama, ef] per lane.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = ef_simd::taps<K>(inputs, period);
  // Two fused multiply-adds a bar: instructions on the x86-64-v3 level.
  fma_chain::flattened([&] {
    main_lines::choose<1>(lane_walk::lines_of<K, 2>(outputs), lane_step,
                          [&](const auto& selected, auto&& selected_step) {
                            ef_simd::four::walk<Watched, K, Lane>(taps, selected, states,
                                                                  lane_walk::run_of<K>(outputs), selected_step);
                          });
  });
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adaptive_frames::ratio_layout<2>(p, length, {true, indicator_types::selected(flags, 0)});
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    const core::State s = core::State::init_state(in[0], p, lines[0], lines[1]);
    return {.kama = s.kama,
            .sum = s.sum,
            .span = core::kFast - core::kSlow,
            .slow = core::kSlow,
            .period = p,
            .watch = s.watch};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p, {core::kFast, core::kSlow}, {s.kama, s.sum, s.watch});
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    kama_simd::run<K>(in, out, states, period);
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::kama_simd
