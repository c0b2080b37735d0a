#pragma once
// The roofing filter in lanes: K roofingfilter::State values side by side (a
// super-smoother and a high-pass lane state, lane j of both from the j-th
// roofing state), and the record the cycle walk advances. Every lane runs
// roofingfilter::step, the one-series step itself, so its values and final
// state are bit for bit those of the one-series calculation. The Hilbert
// transform gathers and scatters its embedded roofing states through
// SimdState.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/cycle_walk.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/highpass_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::roofingfilter_simd {

using State = indicators::roofingfilter::State;
using Multipliers = indicators::roofingfilter::Multipliers;

// K states side by side, for indicators that embed a roofingfilter::State
// and advance K of them together.
template <std::size_t K>
struct SimdState {
  supersmoother_simd::SimdState<K> ss_state;
  highpass_simd::SimdState<K> hp_state;

  // Lane j of both stages from states[j]; entries past K are not read.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer roofing states than lanes");
    std::array<supersmoother_simd::State*, K> ss;
    std::array<highpass_simd::State*, K> hp;
    for (std::size_t j = 0; j < K; ++j) {
      ss[j] = &states[j]->ss_state;
      hp[j] = &states[j]->hp_state;
    }
    return {supersmoother_simd::SimdState<K>::gather(ss), highpass_simd::SimdState<K>::gather(hp)};
  }

  // Lane j of both stages into states[j] for every state given (at most K).
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more roofing states than lanes");
    std::array<supersmoother_simd::State*, K> ss;
    std::array<highpass_simd::State*, K> hp;
    for (std::size_t j = 0; j < states.size(); ++j) {
      ss[j] = &states[j]->ss_state;
      hp[j] = &states[j]->hp_state;
    }
    ss_state.write_states(std::span(ss).first(states.size()));
    hp_state.write_states(std::span(hp).first(states.size()));
  }

  // One bar of every lane: returns the roofing values, `hp_value` the high-pass values.
  Lanes<K> step(const Lanes<K>& x, const indicators::roofingfilter::Coefficients<Lanes<K>>& c, Lanes<K>& hp_value) {
    return indicators::roofingfilter::step(ss_state, hp_state, x, c, hp_value);
  }
};

// What the cycle walk advances for one lane: both stages, each with its own
// weights.
template <class T>
struct Lane {
  supersmoother_simd::Lane<T> ss;
  highpass_simd::Lane<T> hp;
  auto fields() {
    return std::tie(ss.y1, ss.y2, ss.prev_real, ss.c2, ss.c3, ss.h, hp.y1, hp.prev_real, hp.a1, hp.g);
  }
};

inline Lane<double> lane_of(const State& s, const Multipliers& m) {
  return {supersmoother_simd::lane_of(s.ss_state, m.first), highpass_simd::lane_of(s.hp_state, m.second)};
}
inline State state_of(const Lane<double>& l) {
  return {supersmoother_simd::state_of(l.ss), highpass_simd::state_of(l.hp)};
}

// One run of a lane group into the roofing line and, where selected, the
// high-pass line. Each lane reads its own series, or lane 0's when `shared`
// (all option sets stand at the same bar of the one series).
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, bool shared) {
  cycle_walk::run<K, Lane, 2>(inputs, outputs, states, shared, [](auto& s, const auto& x) {
    using T = std::remove_cvref_t<decltype(x)>;
    const indicators::roofingfilter::Coefficients<T> c = {s.ss.c2, s.ss.c3, s.ss.h, s.hp.a1, s.hp.g};
    T hp;
    const T r = indicators::roofingfilter::step(s.ss, s.hp, x, c, hp);
    return std::array{r, hp};
  });
}

// One option set, converted once per call.
struct Set {
  std::uint64_t ss_period;
  std::uint64_t hp_period;
  Multipliers multipliers;
};

// Both batch forms (frames.hpp): every length, for the larger period (a NaN
// one ignored), then the periods.
struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 2;  // roofing, high-pass
  using LaneState = Lane<double>;
  using IndicatorState = indicators::roofingfilter::IndicatorState;
  using Settings = Set;
  using Params = Set;

  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(indicators::roofingfilter::larger_count(set[0], set[1]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (auto ok = period_checks::valid(set[0]); !ok) return ok;
    return period_checks::valid(set[1]);
  }
  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t n_ss = common::to_count(set[0]), n_hp = common::to_count(set[1]);
    return {n_ss, n_hp, indicators::roofingfilter::multipliers(n_ss, n_hp)};
  }
  // The high-pass line is longer than the roofing line by W − n_hp cells,
  // which the seeding writes; the lanes write the rest.
  static frames::Layout<2> layout(const Set& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t w = indicators::roofingfilter::warm_up(p.ss_period, p.hp_period);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, indicator_types::selected(flags, 0) ? length - p.hp_period : 0}};
  }
  static LaneState seed(const Set& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return lane_of(State::init_state(in[0], p.ss_period, p.hp_period, p.multipliers, lines[1]), p.multipliers);
  }
  static IndicatorState state(const Set& p, const indicator_types::Inputs<1>&, LaneState&& lane) {
    return {p.multipliers, state_of(lane)};
  }
  // Every lane carries its multipliers; over option sets all read lane 0's
  // series, since every set stands at the same bar of it.
  struct Driver {
    template <std::size_t K, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K>) const {
      run<K>(in, out, states, !road_train::kAssetLanes<P>);
    }
  };
  static Driver driver(const Set&, indicator_types::OptionalOutputs) { return {}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::roofingfilter_simd
