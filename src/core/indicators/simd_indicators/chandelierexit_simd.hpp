#pragma once
// The Chandelier exit in lanes: a lane's record is its two trackers (the
// lows' minimum, the highs' maximum, taken as rows of extreme_rows.hpp, so
// a lane costs the same at any period), its average
// true range and previous close, and its constants (t, a, step). A bar takes
// the true range of tr::true_range and the one-series chandelierexit::exits,
// and its windows holding a NaN are rescanned with the one-series widths
// (chandelierexit::kScans), so every lane equals the one-series
// calculation bit for bit, NaN and inverted bars included.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/tr.hpp"

namespace orvik::indicators::simd_indicators::chandelierexit_simd {

using indicators::chandelierexit::kOutputs;

enum Input : std::size_t { kHigh = 0, kLow = 1, kClose = 2 };

// One lane's constants: its period (its windows' length and its input
// windows' lookback) and (step, (t, a)), which become its state's.
struct Params {
  std::uint64_t period;
  indicators::chandelierexit::Multipliers multipliers;
};

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T atr{}, prev_close{};
  T carry{}, weight{}, step{};  // t, a, step
  auto fields() {
    return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(atr, prev_close, carry, weight, step));
  }
};

inline Lane<double> lane(const indicators::chandelierexit::State& s, const Params& p) {
  return {extreme_lanes::range(s), s.atr_state.atr, s.atr_state.prev_close, p.multipliers.second.first,
          p.multipliers.second.second, p.multipliers.first};
}

inline indicators::chandelierexit::State state(const Lane<double>& l) {
  indicators::chandelierexit::State s;
  extreme_lanes::put_range(l, s);
  s.atr_state = {l.atr, l.prev_close};
  return s;
}

// One run of a lane group: lane j's input windows [high, low, close] hold
// params(j).period values before the run; its lines [long, short, atr, tr,
// min, max]. The extremes come as rows (extreme_rows.hpp), straight into
// min and max where selected; the rest walks the lanes over them.
template <std::size_t K, class ParamsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, ParamsOf&& params) {
  const auto period = [&](std::size_t j) -> std::size_t { return params(j).period; };
  const auto all = lane_walk::lines_of<K, kOutputs>(outputs);
  lane_walk::LineList<K, 4> lines;
  std::array<std::array<double*, 2>, K> extremes;
  for (std::size_t j = 0; j < K; ++j) {
    lines[j] = {all[j][0], all[j][1], all[j][2], all[j][3]};
    extremes[j] = {all[j][4], all[j][5]};
  }
  auto sides = extreme_rows::range_sweeps<K>(inputs, states, kLow, kHigh, period, period,
                                             indicators::chandelierexit::kScans, extremes);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    lane_walk::TapList<K, 5> taps;
    for (std::size_t j = 0; j < K; ++j) {
      const std::size_t at = period(j) + c0;
      taps[j] = {inputs[j][kHigh].data() + at, inputs[j][kLow].data() + at, inputs[j][kClose].data() + at,
                 sides.low.row(j), sides.high.row(j)};
    }
    // The ATR's fused multiply-add an instruction wherever the processor
    // has one, not a library call per lane.
    fma_target::dispatch([&] {
      lane_walk::walk<K, Lane>(taps, extreme_rows::at(lines, c0), states, n, [](auto& r, const auto& x) {
        using T = std::remove_cvref_t<decltype(x[0])>;
        const T range = indicators::tr::true_range(x[kHigh], x[kLow], r.prev_close);
        r.prev_close = x[kClose];
        const auto [lng, sht] = indicators::chandelierexit::exits(r.atr, range, r.carry, r.weight, r.step, x[4], x[3]);
        return std::array<T, 4>{lng, sht, r.atr, range};
      });
    });
  }, sides.low, sides.high);
}

// Over assets: one period and one set of multipliers for every lane.
struct AssetsDriver {
  Params params;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Lane<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    run<K>(inputs, outputs, states, [&](std::size_t) -> const Params& { return params; });
  }
};

// Over option sets: each lane's period and multipliers come with its
// parameters; every lane reads the one series.
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Lane<double>, K> states, road_train::LaneParams<Params, K> params) const {
    run<K>(inputs, outputs, states, [&](std::size_t j) -> const Params& { return *params[j]; });
  }
};

}  // namespace orvik::indicators::simd_indicators::chandelierexit_simd
