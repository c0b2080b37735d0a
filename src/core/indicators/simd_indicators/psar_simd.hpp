#pragma once
// Parabolic SAR in lanes: a lane's record is the core's running state (the
// trend a lane mask) and its two factors, walked two pairs of lanes at a time
// with psar::Running::step, the one-series step itself, so every lane's
// values and final state are bit for bit those of the one-series
// calculation. The step's fused multiply-add is an instruction on the
// x86-64-v3 level.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicator_types.hpp"
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::psar_simd {

namespace core = indicators::psar;

template <class T>
struct Lane : core::Running<T, lane_walk::MaskOf<T>> {
  T af{}, max_af{};
  auto fields() { return std::tie(this->psar, this->extream, this->accel, this->uptrend, af, max_af); }
};

// The step carries its stop, extreme and factor through a chain of
// compares and blends each bar, which a lone pair waits on: two pairs (four
// lanes) are stepped at once (ema_simd::walk); four pairs would not keep
// their records and bars in the registers.
inline constexpr std::size_t kPairs = 4;

// Lane j's windows hold the two bars before its run: its taps are the bar's
// high and low, then those of the bar before and of the one before that.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 6>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i % 2].data() + (2 - i / 2);
  });
  const auto lines = lane_walk::lines_of<K, 1>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  ema_simd::walk<kPairs, K, Lane>(taps, lines, states, bars, [](auto& s, const auto& x) {
    return std::array{s.step(x[0], x[1], x[2], x[3], x[4], x[5], s.af, s.max_af)};
  });
}

// Both batch forms' driver: the lanes run alike whatever their options
// (each lane's record carries its factors).
template <class P>
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<Lane<double>, K> states, road_train::LaneParams<P, K>) const {
    run<K>(in, out, states);
  }
};

// What both frames share. The seeding takes bars 0 and 1 and writes the
// first cell (bar 1's value); the lanes start at bar 2.
struct Lines {
  static constexpr std::size_t inputs = 2, options = 2, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const core::Options&, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = 2, .lookback = 2, .lengths = {length - 1}, .seeded = 1};
  }
  static LaneState seed(const core::Options& o, const indicator_types::Inputs<2>& in, const frames::Lines<1>& lines) {
    LaneState l;
    static_cast<core::Running<double, bool>&>(l) = core::State::seed(in[0], in[1], o, lines[0][0]).running();
    l.af = o.first;
    l.max_af = o.second;
    return l;
  }
  static IndicatorState state(const core::Options& o, const indicator_types::Inputs<2>& in, LaneState&& l) {
    core::State s;
    s.store(l);
    const std::size_t n = in[0].size();
    return {s, {in[0][n - 2], in[0][n - 1]}, {in[1][n - 2], in[1][n - 1]}, o};
  }
};

}  // namespace orvik::indicators::simd_indicators::psar_simd
