#pragma once
// What the multi-asset forms of the running-total measures (obv, nvi, pvi,
// vwap, wad, marketfi) share: a lane record of a few doubles, one step per
// bar over the bar's own values (no window, no lookback), no options. Every
// asset is checked with validate_inputs' rule in the caller's order, its lane
// seeded on the scalar path from its first `warm_up` bars, and walked by the
// lane engine with the one-series step, so every lane gives the one-series
// bits. For the frames' .cpp files only.
//
// A kernel describes the indicator:
//   template <class T> using Lane;                    // its lane record
//   using IndicatorState;
//   static constexpr std::size_t inputs, outputs;     // input series, output lines
//   static constexpr std::size_t min_data, warm_up;   // the check's minimum, bars the seed takes
//   static Lane<double> seed(const Inputs<inputs>&);
//   static std::array<std::size_t, outputs> lengths(std::size_t bars, OptionalOutputs);
//   static IndicatorState state(Lane<double>&&);
//   template <std::size_t K> static void run(LaneInputs<K>, LaneOutputs<K>, LaneStates<Lane<double>, K>);
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::cumulative_frames {

// lane_walk::walk with the same taps, lines, lane records and step, in the
// shape these kernels need. Their steps are a handful of operations on up to
// four series and two lines, so loads and stores weigh as much as the
// arithmetic: the loops over taps and lines are unrolled (left as loops they
// keep every bar's values in memory), the test for absent lines is made once
// per run, and bars are taken two at a time, one 16-byte load holding a
// lane's two bars and two shuffles turning two lanes' loads into a pair per
// bar (and back for the stores), where bar by bar every value takes a load
// and a store of its own. Measured on 16 assets of 1000 bars against 16
// one-series calls: with the plain walk vwap's lanes took 1.5 times as long
// and marketfi's 1.3 times, with this one 0.95 and 0.77.
template <std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  using T = Lanes<G>;
  for (std::size_t j = 0; j < K; j += G) {
    R<T> s = lane_walk::gather<G, R>(states.data() + j);
    std::array<std::array<const double*, G>, Taps> in;
    std::array<std::array<double*, G>, Lines> out;
    bool every = true;
    for (std::size_t g = 0; g < G; ++g) {
      for (std::size_t i = 0; i < Taps; ++i) in[i][g] = taps[j + g][i];
      for (std::size_t k = 0; k < Lines; ++k) {
        out[k][g] = lines[j + g][k];
        every = every && out[k][g] != nullptr;
      }
    }
    // The record, the pointers and the run are passed by value: by reference
    // they would live in memory, every store of an output forcing them to be
    // reloaded (a double store may alias a vector of doubles).
    auto bars = [run, &step]<bool Every>(R<T> r, const auto src, const auto dst) {
      std::size_t t = 0;
      if constexpr (G == 2) {
        for (; t + 2 <= run; t += 2) {
          std::array<T, Taps> now, next;
#pragma GCC unroll 8
          for (std::size_t i = 0; i < Taps; ++i) {
            const v2d a = Lanes<2>::load(src[i][0] + t).p[0], b = Lanes<2>::load(src[i][1] + t).p[0];
            now[i].p[0] = __builtin_shufflevector(a, b, 0, 2);
            next[i].p[0] = __builtin_shufflevector(a, b, 1, 3);
          }
          const std::array<T, Lines> first = step(r, now);
          const std::array<T, Lines> second = step(r, next);
#pragma GCC unroll 8
          for (std::size_t k = 0; k < Lines; ++k) {
            Lanes<2> lane0, lane1;
            lane0.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 0, 2);
            lane1.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 1, 3);
            if (Every || dst[k][0] != nullptr) lane0.store(dst[k][0] + t);
            if (Every || dst[k][1] != nullptr) lane1.store(dst[k][1] + t);
          }
        }
      }
      for (; t < run; ++t) {
        std::array<T, Taps> x;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Taps; ++i) {
          if constexpr (G == 1) x[i] = T::splat(src[i][0][t]);
          else x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
        }
        const std::array<T, Lines> v = step(r, x);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < Lines; ++k)
          for (std::size_t g = 0; g < G; ++g)
            if (Every || dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
      }
      return r;
    };
    s = every ? bars.template operator()<true>(s, in, out) : bars.template operator()<false>(s, in, out);
    lane_walk::scatter<G, R>(s, states.data() + j);
  }
}

// Walks K lanes over a run: tap i of every lane is input series i at the
// run's first bar, and `step(lane, taps)` gives the `Lines` values of a bar.
template <std::size_t K, template <class> class Lane, std::size_t Taps, std::size_t Lines, class Step>
void walk_bars(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
               road_train::LaneStates<Lane<double>, K> states, Step&& step) {
  const auto taps = lane_walk::taps_of<K, Taps>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  walk<K, Lane>(taps, lane_walk::lines_of<K, Lines>(outputs), states, lane_walk::run_of<K>(outputs),
                std::forward<Step>(step));
}

template <class Kernel>
struct Frame {
  static constexpr std::size_t inputs = Kernel::inputs, options = 0, outputs = Kernel::outputs;
  using LaneState = typename Kernel::template Lane<double>;
  using IndicatorState = typename Kernel::IndicatorState;
  struct Settings {};

  struct Driver {
    template <std::size_t K>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
      Kernel::template run<K>(in, out, states);
    }
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, Kernel::min_data); !ok) return types::fail(ok.error());
    return Settings{};
  }
  static frames::Layout<outputs> layout(Settings, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = Kernel::warm_up, .lookback = 0, .lengths = Kernel::lengths(length, flags)};
  }
  static LaneState seed(Settings, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>&) {
    return Kernel::seed(in);
  }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return Kernel::state(std::move(s));
  }
};

}  // namespace orvik::indicators::simd_indicators::cumulative_frames
