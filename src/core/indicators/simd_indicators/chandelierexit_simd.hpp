#pragma once
// The Chandelier exit in lanes: a lane's record is its two trackers (the
// lows' minimum, the highs' maximum, taken as rows of extreme_rows.hpp, so
// a lane costs the same at any period), its average
// true range and previous close, and its constants (t, a, step). A bar takes
// the true range of tr::true_range and the one-series chandelierexit::exits,
// and its windows holding a NaN are rescanned with the one-series widths
// (chandelierexit::kScans), so every lane equals the one-series
// calculation bit for bit, NaN and inverted bars included.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/tr.hpp"
#include "numeric/fma_chain.hpp"
#include "ring_buffer/lane_window_extremes.hpp"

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
    fma_chain::flattened([&] {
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

// ---- K states side by side: the lanes' own trackers and rescans ----------

// K chandelierexit::State side by side for one run of a lane group: both
// trackers and the average true range, gathered once before the run and
// scattered once after it.
template <std::size_t K>
struct SimdState : extreme_states::RangeState<K> {
  atr_simd::SimdState<K> atr_state;

  static SimdState make(road_train::LaneStates<indicators::chandelierexit::State, K> states) {
    std::array<indicators::atr::State*, K> atrs;
    for (std::size_t l = 0; l < K; ++l) atrs[l] = &states[l]->atr_state;
    return {extreme_states::RangeState<K>::make(states), atr_simd::SimdState<K>::gather(atrs)};
  }

  void write_states(road_train::LaneStates<indicators::chandelierexit::State, K> states) const {
    std::array<indicators::atr::State*, K> atrs;
    for (std::size_t l = 0; l < K; ++l) atrs[l] = &states[l]->atr_state;
    extreme_states::RangeState<K>::write_states(states);
    atr_state.write_states(atrs);
  }
};

// One run of a lane group on the lanes' own trackers: lane j's input
// windows [high, low, close] hold params(j).period values before the run,
// its lines [long, short, atr, tr, min, max] (optional ones empty where not
// selected). Where `one_series` every lane stands at the same bar of one
// series, whose high and low are read once, from lane 0. A bar is the
// one-series bar lane by lane: each tracker's step (a tie moves the extreme
// to the newest bar), a rescan of the window of a lane whose extreme leaves
// it (single values from the newest back up to period 14, from 15 on the
// older values by blocks of 8 and then the newest; a window holding a NaN
// as the one-series path rescans it, chandelierexit::kScans), the true range
// of tr::true_range and chandelierexit::exits; so every lane equals the
// one-series calculation bit for bit, NaN and inverted bars included.
template <std::size_t K, class ParamsOf>
void walk(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
          road_train::LaneStates<indicators::chandelierexit::State, K> states, ParamsOf&& params, bool one_series) {
  namespace lw = ring_buffer::lane_window_extremes;
  using rolling_extreme::Highest;
  using rolling_extreme::Lowest;
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  const auto lines = lane_walk::lines_of<K, kOutputs>(outputs);
  Lanes<K> t = Lanes<K>::zero(), a = t, step = t;
  Counts<K> span = Counts<K>::zero();
  std::array<std::uint64_t, K> period;
  std::array<lw::Scan, K> scan;
  for (std::size_t j = 0; j < K; ++j) {
    const Params& p = params(j);
    period[j] = p.period;
    span.set(j, p.period);
    t.set(j, p.multipliers.second.first);
    a.set(j, p.multipliers.second.second);
    step.set(j, p.multipliers.first);
    scan[j] = p.period <= 14 ? lw::Scan::backward : lw::Scan::then_newest;
  }
  const bool optional = std::any_of(lines[0].begin() + 2, lines[0].end(), [](double* l) { return l != nullptr; });
  // The ATR's fused multiply-add and the exits' instructions on the
  // x86-64-v3 level.
  fma_chain::flattened([&] {
    SimdState<K> s = SimdState<K>::make(states);
    for (std::size_t b = 0; b < bars; ++b) {
      Lanes<K> high = Lanes<K>::zero(), low = high, close = high;
      for (std::size_t j = 0; j < K; ++j) {
        const std::size_t from = one_series ? 0 : j;
        const std::size_t at = period[from] + b;
        high.set(j, inputs[from][kHigh][at]);
        low.set(j, inputs[from][kLow][at]);
        close.set(j, inputs[j][kClose][period[j] + b]);
      }
      const auto window = [&](std::size_t series) {
        return [&, series](std::size_t j) { return inputs[j][series].subspan(b + 1, period[j]); };
      };
      const auto scan_of = [&](std::size_t j) { return scan[j]; };
      lw::update<Lowest>(s.min_state, low, span, window(kLow), scan_of, &indicators::chandelierexit::kScans);
      lw::update<Highest>(s.max_state, high, span, window(kHigh), scan_of, &indicators::chandelierexit::kScans);
      const Lanes<K> range = indicators::tr::true_range(high, low, s.atr_state.prev_close);
      s.atr_state.prev_close = close;
      const auto [lng, sht] = indicators::chandelierexit::exits(s.atr_state.atr, range, t, a, step,
                                                                s.max_state.extreme, s.min_state.extreme);
      for (std::size_t j = 0; j < K; ++j) {
        lines[j][0][b] = lng[j];
        lines[j][1][b] = sht[j];
      }
      if (optional) {
        const std::array<const Lanes<K>*, 4> values{&s.atr_state.atr, &range, &s.min_state.extreme,
                                                    &s.max_state.extreme};
        for (std::size_t j = 0; j < K; ++j)
          for (std::size_t k = 0; k < 4; ++k)
            if (lines[j][2 + k] != nullptr) lines[j][2 + k][b] = (*values[k])[j];
      }
    }
    s.write_states(states);
  });
}

}  // namespace orvik::indicators::simd_indicators::chandelierexit_simd
