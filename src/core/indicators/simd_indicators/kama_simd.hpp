#pragma once
// Kaufman's adaptive average in lanes: a lane's average, its carried path and
// its smoothing constants. The ratio and its path come from the efficiency
// ratio's step (ef_simd.hpp), the smoothing from the core's template, so
// every lane gives the one-series bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/kama.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "numeric/fma_target.hpp"

namespace orvik::indicators::simd_indicators::kama_simd {

namespace core = indicators::kama;

template <class T>
struct Lane {
  T kama{};
  T sum{};   // the carried path
  T span{};  // fast - slow, one rounded subtraction
  T slow{};
  std::uint64_t period = 0;  // not walked: read by the hooks of lane_refresh.hpp alone
  auto fields() { return std::tie(kama, sum, span, slow); }
};

// Lines [kama, ef] per lane.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = ef_simd::taps<K>(inputs, period);
  // Two fused multiply-adds a bar: instructions wherever the processor has
  // them, not two library calls per lane around which the pair is spilled.
  fma_target::dispatch([&] {
    main_lines::walk<1, K, Lane>(taps, lane_walk::lines_of<K, 2>(outputs), states, lane_walk::run_of<K>(outputs),
                                 [](auto& s, const auto& x) {
                                   const auto ratio = ef_simd::advance(s.sum, x);
                                   s.kama = core::smooth(s.kama, ratio, x[0], s.span, s.slow);
                                   return std::array{s.kama, ratio};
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
    return {.kama = s.kama, .sum = s.sum, .span = core::kFast - core::kSlow, .slow = core::kSlow, .period = p};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p, {core::kFast, core::kSlow}, {s.kama, s.sum});
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    kama_simd::run<K>(in, out, states, period);
  }
  // Where a lane takes its path afresh (lane_refresh.hpp).
  struct Look : ef_simd::Look<LaneState> {
    static void refresh(LaneState& s, road_train::InList in, road_train::OutList out, std::size_t t) {
      const double ratio = ef::step_or_refresh(s.sum, in[0].data() + t, s.period);
      s.kama = core::smooth(s.kama, ratio, in[0][t + s.period + 1], s.span, s.slow);
      lane_refresh::write(out, t, s.kama, ratio);
    }
  };
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::kama_simd
