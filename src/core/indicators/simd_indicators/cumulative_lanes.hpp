#pragma once
// The lanes of the running-total indicators (obv, nvi, pvi, vwap, wad,
// marketfi): a state of a few doubles, one step per bar, no window. A group
// of K lanes is walked one 128-bit pair of lanes at a time over the whole
// run, as the sma lanes are: the pair's state stays in registers for the
// run, its series are read as two streams each that the prefetchers follow,
// and the step is the one-series step itself over Lanes<2> (Lanes<1> for a
// group of one), so every lane gives the one-series bits. These steps are a
// handful of operations on several series, so loads and stores weigh as
// much as the arithmetic: bars are taken two at a time (see walk_pass).
//
// A kernel describes the indicator:
//   using State;                                    // the lane state record
//   static constexpr std::size_t inputs, outputs;
//   static constexpr std::array<double State::*, F> fields;  // carried from bar to bar
//   template <class T>
//   static void step(std::array<T, F>& carry, const std::array<T, inputs>& bar,
//                    std::array<T, outputs>& out);
// An output line whose window is empty (an unselected optional output) is
// not written.
//
// The frames of these indicators share one shape too (`Frame` below): every
// asset checked with validate_inputs' rule in the caller's order, its state
// seeded on the scalar path from its first `warm_up` bars, no options.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "fault.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::cumulative_lanes {

// Lanes `lane`, `lane + 1` (G = 2) or `lane` alone (G = 1) of a group over
// `run` bars.
template <class Kernel, std::size_t G, std::size_t K>
void walk_pass(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
               road_train::LaneStates<typename Kernel::State, K> states, std::size_t lane, std::size_t run) {
  using T = Lanes<G>;
  constexpr std::size_t I = Kernel::inputs, O = Kernel::outputs, F = Kernel::fields.size();

  std::array<std::array<const double*, G>, I> src;
  std::array<std::array<double*, G>, O> dst;
  std::array<bool, O> write;
  for (std::size_t j = 0; j < G; ++j) {
    ORVIK_ASSERT(inputs[lane + j].size() == I && outputs[lane + j].size() == O, "lane without its windows");
    for (std::size_t i = 0; i < I; ++i) src[i][j] = inputs[lane + j][i].data();
    for (std::size_t k = 0; k < O; ++k) dst[k][j] = outputs[lane + j][k].data();
  }
  for (std::size_t k = 0; k < O; ++k) write[k] = !outputs[lane][k].empty();

  std::array<T, F> carry;
  for (std::size_t f = 0; f < F; ++f) {
    if constexpr (G == 1) carry[f] = T::splat(states[lane]->*Kernel::fields[f]);
    else carry[f].p[0] = v2d{states[lane]->*Kernel::fields[f], states[lane + 1]->*Kernel::fields[f]};
  }
  // The loops over series are unrolled so that the pointers and the bar stay
  // in registers; a run with every output line wanted skips the test per line.
  auto walk = [&]<bool Every>() {
    std::size_t t = 0;
    if constexpr (G == 2) {
      // Two bars at a time: one 16-byte load per series and lane holds both
      // bars, and two shuffles turn the two lanes' pairs into a pair per bar
      // (and back for the stores), where bar by bar every value would take a
      // load of its own.
      for (; t + 2 <= run; t += 2) {
        std::array<T, I> now, next;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < I; ++i) {
          const v2d a = Lanes<2>::load(src[i][0] + t).p[0], b = Lanes<2>::load(src[i][1] + t).p[0];
          now[i].p[0] = __builtin_shufflevector(a, b, 0, 2);
          next[i].p[0] = __builtin_shufflevector(a, b, 1, 3);
        }
        std::array<T, O> first, second;
        Kernel::step(carry, now, first);
        Kernel::step(carry, next, second);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < O; ++k) {
          if (!Every && !write[k]) continue;
          Lanes<2> lane0, lane1;
          lane0.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 0, 2);
          lane1.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 1, 3);
          lane0.store(dst[k][0] + t);
          lane1.store(dst[k][1] + t);
        }
      }
    }
    for (; t < run; ++t) {
      // Pairs built from two loads stay in registers; inserting lane by lane does not.
      std::array<T, I> bar;
#pragma GCC unroll 8
      for (std::size_t i = 0; i < I; ++i) {
        if constexpr (G == 1) bar[i] = T::splat(src[i][0][t]);
        else bar[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
      }
      std::array<T, O> value;
      Kernel::step(carry, bar, value);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < O; ++k) {
        if (!Every && !write[k]) continue;
        if constexpr (G == 1) {
          dst[k][0][t] = value[k][0];
        } else {
          dst[k][0][t] = value[k].p[0][0];
          dst[k][1][t] = value[k].p[0][1];
        }
      }
    }
  };
  bool every = true;
  for (bool w : write) every = every && w;
  if (every) walk.template operator()<true>();
  else walk.template operator()<false>();
  for (std::size_t f = 0; f < F; ++f) {
    if constexpr (G == 1) {
      states[lane]->*Kernel::fields[f] = carry[f][0];
    } else {
      states[lane]->*Kernel::fields[f] = carry[f].p[0][0];
      states[lane + 1]->*Kernel::fields[f] = carry[f].p[0][1];
    }
  }
}

// The driver of every such indicator: its lanes need nothing but the kernel.
template <class Kernel>
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<typename Kernel::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // Every lane of a group holds windows of the run's length.
    ORVIK_ASSERT(!inputs[0].empty(), "lane without input windows");
    const std::size_t run = inputs[0][0].size();
    constexpr std::size_t G = std::min<std::size_t>(K, 2);
    for (std::size_t lane = 0; lane < K; lane += G) walk_pass<Kernel, G, K>(inputs, outputs, states, lane, run);
  }
};

// The multi-asset frame description (frames::by_assets) of a kernel whose
// indicator has no options: `Seed` gives, for one asset, its lane state after
// the first `WarmUp` bars (which give no output) and the lengths of its
// output lines.
//   static State seed(const Inputs<inputs>&);
//   static std::array<std::size_t, outputs> lengths(std::size_t bars, OptionalOutputs);
template <class Kernel, class Seed, std::size_t MinData, std::size_t WarmUp>
struct Frame {
  static constexpr std::size_t inputs = Kernel::inputs, options = 0, outputs = Kernel::outputs;
  using LaneState = typename Kernel::State;
  using IndicatorState = LaneState;
  struct Settings {};

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, MinData); !ok) return types::fail(ok.error());
    return Settings{};
  }

  static frames::Layout<outputs> layout(const Settings&, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = WarmUp, .lookback = 0, .lengths = Seed::lengths(length, flags)};
  }

  static LaneState seed(const Settings&, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>&) {
    return Seed::seed(in);
  }

  static Driver<Kernel> driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Settings&, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return std::move(s);
  }
};

}  // namespace orvik::indicators::simd_indicators::cumulative_lanes
