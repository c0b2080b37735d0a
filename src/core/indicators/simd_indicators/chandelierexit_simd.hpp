#pragma once
// The Chandelier exit in lanes: a lane's record is its two trackers (the
// lows' minimum, the highs' maximum, walked with the sweeps of
// extreme_lanes.hpp, so a lane costs the same at any period), its average
// true range and previous close, and its constants (t, a, step). A bar takes
// the true range of tr::true_range and the one-series chandelierexit::exits,
// so every lane equals the one-series calculation bit for bit, NaN and
// inverted bars included for the true range and the average true range; only
// a rescan of a window holding NaN may choose another extreme than the
// one-series scan of its width (single values up to period 14, blocks of 8
// with the new value last from 15).
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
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

// Inputs [high, low, close]; lines [long, short, atr, tr, min, max].
template <std::size_t G>
struct Kernel : extreme_lanes::LowHighKernel<G, kLow, kHigh> {
  using Base = extreme_lanes::LowHighKernel<G, kLow, kHigh>;
  using typename Base::T, typename Base::Hot, typename Base::Fed;
  using Base::Base;

  template <bool Ready>
  std::array<T, kOutputs> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 3>& x, const Fed& f) const {
    this->sides.template step<Ready>(h, t, f[0], f[1], r);
    const T range = indicators::tr::true_range(x[kHigh], x[kLow], r.prev_close);
    r.prev_close = x[kClose];
    const auto [lng, sht] =
        indicators::chandelierexit::exits(r.atr, range, r.carry, r.weight, r.step, r.high.extreme, r.low.extreme);
    return {lng, sht, r.atr, range, r.low.extreme, r.high.extreme};
  }
};

// One run of a lane group: lane j's input windows [high, low, close] hold
// params(j).period values before the run.
template <std::size_t K, class ParamsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, ParamsOf&& params) {
  const auto period = [&](std::size_t j) -> std::size_t { return params(j).period; };
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i].data() + period(j);
  });
  extreme_lanes::walk<Kernel, K, Lane>(taps, lane_walk::lines_of<K, kOutputs>(outputs), states,
                                       lane_walk::run_of<K>(outputs),
                                       extreme_lanes::Spans{period, extreme_lanes::Rescans{}});
}

// Over assets: one period and one set of multipliers for every lane.
struct AssetsDriver {
  static constexpr bool by_pairs = true;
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
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Lane<double>, K> states, road_train::LaneParams<Params, K> params) const {
    run<K>(inputs, outputs, states, [&](std::size_t j) -> const Params& { return *params[j]; });
  }
};

}  // namespace orvik::indicators::simd_indicators::chandelierexit_simd
