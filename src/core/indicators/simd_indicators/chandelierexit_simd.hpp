#pragma once
// The Chandelier exit in lanes: K chandelierexit::State values side by side
// (the tracker pair of donchianchannel_simd, the average true range of
// atr_simd), and the run both drivers share.
//
// The lanes never interact, so a run is walked one 128-bit pair of lanes at a
// time (a lone lane for K = 1), each pair's state gathered once, stepped over
// the run's bars and scattered once, where stepping all K lanes bar by bar
// would rebuild K-wide vectors from K scattered loads every bar. A bar takes
// the trackers' lane step, the rule of donchianchannel_simd::Extremes written
// out here so that a lane whose extreme has just left its window rescans it
// with the scan `rescan` below picks, then the true range of tr::true_range
// and the one-series chandelierexit::exits. Every lane therefore equals the one-series
// calculation bit for bit, NaN and inverted bars included for the true range
// and the average true range; only a rescan over a window holding NaN may
// choose another extreme than the one-series scan of its width.
//
// Over option sets every lane stands at the same bar of the one series, so
// every pair reads the bar's high and low from lane 0's windows, and the
// bar's true range (whose previous close every lane shares) is computed once
// for the whole group, a block of bars at a time, before the pairs walk the
// block.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fault.hpp"
#include "indicators/chandelierexit.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/tr.hpp"

namespace orvik::indicators::simd_indicators::chandelierexit_simd {

using State = indicators::chandelierexit::State;
using indicators::chandelierexit::kOutputs;

// K states in lane form: lane j from the j-th state gathered.
template <std::size_t K>
struct SimdState {
  donchianchannel_simd::Extremes<K> extremes;  // min_state, max_state
  atr_simd::SimdState<K> atr_state;

  static SimdState gather(road_train::LaneStates<State, K> states) {
    std::array<indicators::atr::State*, K> atr{};
    for (std::size_t j = 0; j < K; ++j) atr[j] = &states[j]->atr_state;
    return {donchianchannel_simd::Extremes<K>::gather(states), atr_simd::SimdState<K>::gather(atr)};
  }

  void write_states(road_train::LaneStates<State, K> states) const {
    std::array<indicators::atr::State*, K> atr{};
    for (std::size_t j = 0; j < K; ++j) atr[j] = &states[j]->atr_state;
    extremes.write_states(states);
    atr_state.write_states(atr);
  }
};

// One lane's constants: its period (its windows' length and its input
// windows' lookback) and (step, (t, a)), which become its state's.
struct Params {
  std::uint64_t period;
  indicators::chandelierexit::Multipliers multipliers;
};

// Whether the lanes read their own series or one series shared by all.
enum class Input { PerLane, Shared };

// Which lines a pass writes: the two exits alone, all six, or any other
// selection (each line tested). The test is made once per run.
enum class Written { Exits, All, Some };

// G lanes (2, or 1 for a lone lane) over a run: their state and constants,
// and per lane its high, low and close at the run's first bar and its output
// cells (null where a line is not written).
template <std::size_t G>
struct Pass {
  SimdState<G> lanes;
  Lanes<G> carry, weight, step;  // t, a, step
  Counts<G> lookback;            // p − 1: a trail there leaves the window with the next bar
  std::array<std::uint64_t, G> period{};
  std::array<std::array<const double*, G>, 3> in{};
  std::array<std::array<double*, G>, kOutputs> out{};
  // Bars since each lane's last NaN low and high, counting only this run's
  // bars (what came before is not known).
  Counts<G> low_clean = Counts<G>::zero(), high_clean = Counts<G>::zero();

  Written written() const {
    bool any = false, every = true;
    for (std::size_t k = 2; k < kOutputs; ++k) {
      any = any || out[k][0] != nullptr;
      every = every && out[k][0] != nullptr;
    }
    return every ? Written::All : any ? Written::Some : Written::Exits;
  }
};

inline double extreme_of(const indicators::min::State& s) { return s.min; }
inline double extreme_of(const indicators::max::State& s) { return s.max; }

// A lane's rescan of its window (the p values from `window`, its new value
// last): the extreme and its trail. The lanes' scan takes single values up
// to period 14 and blocks of 8 from 15, and its NaN handling is the lanes'
// rule. Every scan gives the newest occurrence of the extreme of a window
// without NaN, so from period 15 such a window takes the trackers' own scan
// for its period instead (update<W> of a tracker whose extreme has aged out),
// which is cheaper there: blocks of 4 up to period 29. A window of one value
// is its value, at trail 0, whatever the scan.
template <class Tracker, class LaneSide>
inline std::pair<double, std::uint64_t> rescan(const double* window, std::uint64_t p, bool clean) {
  if (p == 1) return {window[0], 0};
  const std::span<const double> w(window, p);
  if (clean && p > donchianchannel_simd::kStraight + 1) {
    Tracker f{};
    f.trail = p - 1;
    if (indicators::min::scan_width(p) == 4) f.template update<4>(w);
    else f.template update<8>(w);
    return {extreme_of(f), f.trail};
  }
  const auto [q, e] = LaneSide::rescan(w);
  return {e, p - 1 - q};
}

// Bars [from, to) of a pass. Shared: every lane's bar is lane 0's, and
// tr[t − from] holds the bar's true range.
//
// The step is a handful of operations per bar between many loads and
// stores, so the loop is written for them, as lane_walk's is: the state's
// running values, the constants and the pointers come by value and stay in
// registers (held in memory, every store of an output, a double that may
// alias a lane vector, would reload them); a pair's bars are taken two at a
// time, one 16-byte load holding a lane's two bars and two shuffles making
// each bar's pair (and back for the stores); the walk is flattened so that
// the lane arithmetic (fma over lanes among it) is inlined. Clean: some lane
// of the pass has a period past the straight scans, so the walk counts each
// lane's bars since its last NaN for `rescan` (clean[0] lows, clean[1] highs).
template <std::size_t G, Input In, Written W, bool Clean>
[[gnu::flatten]] SimdState<G> walk(SimdState<G> s, std::array<Counts<G>, 2>& clean, const Lanes<G> carry,
                                   const Lanes<G> weight, const Lanes<G> step, const Counts<G> lookback,
                                   const std::array<std::uint64_t, G> period,
                                   const std::array<std::array<const double*, G>, 3> in,
                                   const std::array<std::array<double*, G>, kOutputs> out, std::size_t from,
                                   std::size_t to, const double* tr) {
  using T = Lanes<G>;
  constexpr std::size_t lines = W == Written::Exits ? 2 : kOutputs;
  using MinSide = donchianchannel_simd::MinSide<donchianchannel_simd::kStraight>;
  using MaxSide = donchianchannel_simd::MaxSide<donchianchannel_simd::kStraight>;
  T lowest = s.extremes.min_state.extreme, highest = s.extremes.max_state.extreme;
  Counts<G> low_trail = s.extremes.min_state.trail, high_trail = s.extremes.max_state.trail;
  Counts<G> low_clean = clean[0], high_clean = clean[1];
  T atr = s.atr_state.atr, prev_close = s.atr_state.prev_close;
  // One bar: its high, low and, over own series, close (shared: its true range).
  const auto bar = [&](std::size_t t, const T& high, const T& low, const T& third) {
    T range;
    if constexpr (In == Input::Shared) {
      range = third;
    } else {
      range = indicators::tr::true_range(high, low, prev_close);
      prev_close = third;
    }
    // The trackers' lane step: a lane whose trail stood at its lookback
    // loses its extreme with this bar and rescans its window, the rescan
    // overriding the take-over.
    const Mask<G> low_due = low_trail == lookback, high_due = high_trail == lookback;
    const Mask<G> low_takes = MinSide::takes(lowest, low), high_takes = MaxSide::takes(highest, high);
    lowest = select(low_takes, low, lowest);
    low_trail = select(low_takes, Counts<G>::zero(), low_trail + 1);
    highest = select(high_takes, high, highest);
    high_trail = select(high_takes, Counts<G>::zero(), high_trail + 1);
    if constexpr (Clean) {
      low_clean = select(low != low, Counts<G>::zero(), low_clean + 1);
      high_clean = select(high != high, Counts<G>::zero(), high_clean + 1);
    }
    if ((low_due | high_due).any()) {
      for (std::size_t g = 0; g < G; ++g) {
        // Lane g's window of this bar: its p values ending at bar t.
        const std::uint64_t p = period[g];
        if (low_due.lane(g)) {
          const auto [e, trail] =
              rescan<indicators::min::State, MinSide>(in[1][g] + t + 1 - p, p, Clean && low_clean[g] >= p);
          lowest.set(g, e);
          low_trail.set(g, trail);
        }
        if (high_due.lane(g)) {
          const auto [e, trail] =
              rescan<indicators::max::State, MaxSide>(in[0][g] + t + 1 - p, p, Clean && high_clean[g] >= p);
          highest.set(g, e);
          high_trail.set(g, trail);
        }
      }
    }
    const auto [lng, sht] = indicators::chandelierexit::exits(atr, range, carry, weight, step, highest, lowest);
    return std::array<T, kOutputs>{lng, sht, atr, range, lowest, highest};
  };
  const auto third = [&](std::size_t t) {
    if constexpr (In == Input::Shared) return T::splat(tr[t - from]);
    else if constexpr (G == 1) return T{{v2d{in[2][0][t], 0.0}}};
    else return T{{v2d{in[2][0][t], in[2][1][t]}}};
  };
  std::size_t t = from;
  if constexpr (G == 2) {
    for (; t + 2 <= to; t += 2) {
      // Series s of both lanes at bars t and t + 1.
      const auto two = [&](std::size_t series) {
        std::array<T, 2> r;
        if constexpr (In == Input::Shared) {
          r[0] = T::splat(in[series][0][t]);
          r[1] = T::splat(in[series][0][t + 1]);
        } else {
          const v2d a = T::load(in[series][0] + t).p[0], b = T::load(in[series][1] + t).p[0];
          r[0].p[0] = __builtin_shufflevector(a, b, 0, 2);
          r[1].p[0] = __builtin_shufflevector(a, b, 1, 3);
        }
        return r;
      };
      const std::array<T, 2> high = two(0), low = two(1);
      std::array<T, 2> c;
      if constexpr (In == Input::Shared) c = {third(t), third(t + 1)};
      else c = two(2);
      const std::array<T, kOutputs> first = bar(t, high[0], low[0], c[0]);
      const std::array<T, kOutputs> second = bar(t + 1, high[1], low[1], c[1]);
#pragma GCC unroll 6
      for (std::size_t k = 0; k < lines; ++k) {
        if (W == Written::Some && out[k][0] == nullptr) continue;
        T lane0, lane1;
        lane0.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 0, 2);
        lane1.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 1, 3);
        lane0.store(out[k][0] + t);
        lane1.store(out[k][1] + t);
      }
    }
  }
  for (; t < to; ++t) {
    T high, low;
    if constexpr (In == Input::Shared) {
      high = T::splat(in[0][0][t]);
      low = T::splat(in[1][0][t]);
    } else if constexpr (G == 1) {
      high = T{{v2d{in[0][0][t], 0.0}}};
      low = T{{v2d{in[1][0][t], 0.0}}};
    } else {
      high = T{{v2d{in[0][0][t], in[0][1][t]}}};
      low = T{{v2d{in[1][0][t], in[1][1][t]}}};
    }
    const std::array<T, kOutputs> v = bar(t, high, low, third(t));
#pragma GCC unroll 6
    for (std::size_t k = 0; k < lines; ++k)
#pragma GCC unroll 2
      for (std::size_t g = 0; g < G; ++g)
        if (W != Written::Some || out[k][g] != nullptr) out[k][g][t] = v[k].p[0][g];
  }
  s.extremes.min_state.extreme = lowest;
  s.extremes.min_state.trail = low_trail;
  s.extremes.max_state.extreme = highest;
  s.extremes.max_state.trail = high_trail;
  s.atr_state.atr = atr;
  s.atr_state.prev_close = prev_close;
  clean = {low_clean, high_clean};
  return s;
}

template <std::size_t G, Input In>
void walk(Pass<G>& q, std::size_t from, std::size_t to, const double* tr) {
  const bool scans = *std::max_element(q.period.begin(), q.period.end()) > donchianchannel_simd::kStraight + 1;
  std::array<Counts<G>, 2> clean = {q.low_clean, q.high_clean};
  const auto go = [&]<Written W>() {
    q.lanes = scans ? walk<G, In, W, true>(q.lanes, clean, q.carry, q.weight, q.step, q.lookback, q.period, q.in,
                                           q.out, from, to, tr)
                    : walk<G, In, W, false>(q.lanes, clean, q.carry, q.weight, q.step, q.lookback, q.period, q.in,
                                            q.out, from, to, tr);
  };
  switch (q.written()) {
    case Written::Exits: go.template operator()<Written::Exits>(); break;
    case Written::All: go.template operator()<Written::All>(); break;
    default: go.template operator()<Written::Some>(); break;
  }
  q.low_clean = clean[0];
  q.high_clean = clean[1];
}

// Advances K lanes over the run of lane 0's first output line. Lane j's input
// windows [high, low, close] hold params(j).period values before the run.
template <std::size_t K, Input In, class ParamsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         ParamsOf&& params) {
  constexpr std::size_t G = K == 1 ? 1 : 2;
  ORVIK_ASSERT(!outputs[0].empty(), "chandelier exit lane without output lines");
  const std::size_t bars = outputs[0][0].size();
  std::array<Pass<G>, K / G> passes;
  for (std::size_t i = 0; i < K / G; ++i) {
    Pass<G>& q = passes[i];
    q.lanes = SimdState<G>::gather(states.subspan(G * i).template first<G>());
    q.carry = q.weight = q.step = Lanes<G>::zero();
    q.lookback = Counts<G>::zero();
    for (std::size_t g = 0; g < G; ++g) {
      const std::size_t j = G * i + g;
      const Params& p = params(j);
      ORVIK_ASSERT(inputs[j].size() >= 3 && outputs[j].size() >= kOutputs, "chandelier exit lane without its lines");
      ORVIK_ASSERT(inputs[j][0].size() == p.period + bars, "chandelier exit lane windows out of step with the run");
      q.period[g] = p.period;
      q.lookback.set(g, p.period - 1);
      q.step.set(g, p.multipliers.first);
      q.carry.set(g, p.multipliers.second.first);
      q.weight.set(g, p.multipliers.second.second);
      for (std::size_t s = 0; s < 3; ++s) q.in[s][g] = inputs[j][s].data() + p.period;
      for (std::size_t k = 0; k < kOutputs; ++k)
        q.out[k][g] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
    }
  }
  if constexpr (In == Input::PerLane) {
    for (Pass<G>& q : passes) walk<G, In>(q, 0, bars, nullptr);
  } else if (bars > 0) {
    // Every lane stands at the same bar with the same previous close. A block
    // is long enough for each pair to stream its lines for a while between
    // switches, short enough for its true ranges to stay in the first-level
    // cache.
    constexpr std::size_t kBlock = 1024;
    std::array<double, kBlock> tr;
    const double* high = passes[0].in[0][0];
    const double* low = passes[0].in[1][0];
    const double* close = passes[0].in[2][0];
    double prev_close = states[0]->atr_state.prev_close;
    for (std::size_t from = 0; from < bars; from += kBlock) {
      const std::size_t to = std::min(bars, from + kBlock);
      for (std::size_t t = from; t < to; ++t) {
        tr[t - from] = indicators::tr::true_range(high[t], low[t], prev_close);
        prev_close = close[t];
      }
      for (Pass<G>& q : passes) walk<G, In>(q, from, to, tr.data());
    }
    for (Pass<G>& q : passes) q.lanes.atr_state.prev_close = Lanes<G>::splat(prev_close);
  }
  for (std::size_t i = 0; i < K / G; ++i) passes[i].lanes.write_states(states.subspan(G * i).template first<G>());
}

// Over assets: one period and one set of multipliers for every lane.
struct AssetsDriver {
  Params params;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    run<K, Input::PerLane>(inputs, outputs, states, [&](std::size_t) -> const Params& { return params; });
  }
};

// Over option sets: each lane's period and multipliers come with its
// parameters; every lane reads the one series at the same bar.
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<Params, K> params) const {
    run<K, Input::Shared>(inputs, outputs, states, [&](std::size_t j) -> const Params& {
      ORVIK_ASSERT(params[j] != nullptr, "option lane without its parameters");
      return *params[j];
    });
  }
};

}  // namespace orvik::indicators::simd_indicators::chandelierexit_simd
