#pragma once
// The Hull lanes, a pair at a time over a run (ring_pass.hpp): the two
// weighted windows and the outer sums travel in registers, and each lane's
// ring of differences is laid out straight for the run, whatever its
// capacity. The step is the one-series bar with the lanes' rounding
// (hma::hull_enter<true>), so a lane's values do not depend on its group.
//
// The ring hands a bar the difference `s` bars back, while the bar's last
// operation subtracts the one s − 1 bars back (the ring's oldest after the
// push): that subtraction is made at the start of the next bar, whose value
// `s` bars back it is, and after the run from the ring's oldest. Same
// operands, same order, same bits.
//
// A lane raises its alarm where a value leaving either weighted window, or
// a difference leaving the ring, is large beside the newest one, and then
// takes the run again alone (Refresh below, lane_refresh.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::hma_simd {

// A lane's state: the one-series state, its period and its alarm
// (lane_refresh.hpp).
struct LaneState : hma::State {
  std::uint64_t period = 0;
  bool alarm = false;
};

template <class T>
struct Window {
  T sum;
  T weighted_sum;
};

template <class T>
struct Pass {
  Window<T> full, half;
  T wss, ss;
  hma::Constants<T> c;
  bool first;  // no subtraction is owed at a run's first bar
  lane_walk::MaskOf<T> alarm;
};

// One run of K lanes. Lane j's input window holds period(j) values before its
// run; constants(j) gives its hma::Constants<double>. A lane's ring keeps its
// slots and positions as the one-series step would leave them from where they
// stand.
template <std::size_t K, class Period, class ConstantsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period, ConstantsOf&& constants) {
  const std::size_t bars = outputs[0][0].size();
  if (bars == 0) return;
  ring_pass::Scratch scratch;
  const auto pass = [&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const auto of = [&](auto get) { return ring_pass::gather<G>(j, get); };
    const auto c = [&](double hma::Constants<double>::* f) {
      return of([&](std::size_t k) { return constants(k).*f; });
    };
    using C = hma::Constants<double>;
    Pass<T> s{{of([&](std::size_t k) { return states[k]->state1.sum; }),
               of([&](std::size_t k) { return states[k]->state1.weighted_sum; })},
              {of([&](std::size_t k) { return states[k]->state2.sum; }),
               of([&](std::size_t k) { return states[k]->state2.weighted_sum; })},
              of([&](std::size_t k) { return states[k]->weighted_sumsqrt; }),
              of([&](std::size_t k) { return states[k]->sumsqrt; }),
              {c(&C::s), c(&C::ds), c(&C::divisor1), c(&C::weight1), c(&C::divisor2), c(&C::weight2)},
              true,
              {}};
    ring_pass::Taps<G, 3> taps;  // newest, leaving the full window, leaving the half window
    for (std::size_t g = 0; g < G; ++g) {
      const double* in = inputs[j + g][0].data();
      const std::uint64_t p = period(j + g);
      taps[0][g] = in + p;
      taps[1][g] = in;
      taps[2][g] = in + (p - (p >> 1));
    }
    ring_pass::Rings<G> rings([&](std::size_t g) -> auto& { return states[j + g]->prev_diff; }, bars, scratch);
    s = rings.walk(s, taps, ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)},
                   [](Pass<T>& l, const std::array<T, 3>& x, const T& back) {
                     if (!l.first) l.ss = l.ss - back;
                     l.first = false;
                     const hma::Hull<T> h = hma::hull_enter<true>(l.full, l.half, l.wss, l.ss, x[0], x[1], x[2], l.c);
                     l.alarm = l.alarm | window_refresh::suspect(x[1], x[0]) | window_refresh::suspect(x[2], x[0]) |
                               window_refresh::suspect(back, h.difference);
                     return ring_pass::Out<T, 1>{h.difference, {h.output}};
                   });
    s.ss = s.ss - of([&](std::size_t k) { return states[k]->prev_diff.vals[states[k]->prev_diff.index]; });
    for (std::size_t g = 0; g < G; ++g) {
      LaneState& r = *states[j + g];
      if constexpr (G == 1) r.alarm = s.alarm;
      else r.alarm = s.alarm.lane(g);
      r.state1 = {ring_pass::lane<G>(s.full.sum, g), ring_pass::lane<G>(s.full.weighted_sum, g)};
      r.state2 = {ring_pass::lane<G>(s.half.sum, g), ring_pass::lane<G>(s.half.weighted_sum, g)};
      r.weighted_sumsqrt = ring_pass::lane<G>(s.wss, g);
      r.sumsqrt = ring_pass::lane<G>(s.ss, g);
    }
  };
  // Two fused multiply-adds a bar: compiled for the processor's instruction
  // where the build level has none.
  fma_target::dispatch([&] { ring_pass::each_pass<K>(pass); });
}

// One option set, precomputed once per call with the one-series operations.
struct Params {
  hma::Multipliers multipliers;
  std::uint64_t period;   // offset of the newest value in a lane's input window
  std::uint64_t period2;  // period >> 1, kept in the saved state
};

// A lane whose alarm rang, again (lane_refresh.hpp). Whether a difference
// leaving the ring is large beside the ring depends on the differences the
// lane computes, not on its series alone, so every bar of its run is taken
// again, alone, by hma::hull_or_refresh with the lanes' rounding: a bar where
// nothing is taken afresh gives the bits of the pass.
struct Refresh {
  static constexpr bool calm_inputs = false;
  static std::size_t suspect(const LaneState&, road_train::InList, std::size_t from, std::size_t) { return from; }
  static bool leaves(const LaneState&, road_train::InList, std::size_t) { return true; }
  static void refresh(LaneState& s, road_train::InList in, road_train::OutList out, std::size_t t) {
    const auto c = hma::Constants<double>::from(hma::multipliers(s.period));
    auto& ring = s.prev_diff;
    const hma::Hulled r = hma::hull_or_refresh<true>({s.state1, s.state2, s.weighted_sumsqrt, s.sumsqrt},
                                                     ring.vals.data(), ring.capacity, ring.index, in[0].data() + t,
                                                     s.period, s.period >> 1, c);
    s.state1 = r.sums.full;
    s.state2 = r.sums.half;
    s.weighted_sumsqrt = r.sums.wss;
    s.sumsqrt = r.sums.ss;
    out[0][t] = r.output;
    ring.prev_idx = ring.index;
    if (++ring.index == ring.capacity) ring.index = 0;
  }
};

// Both batch forms (frames.hpp): every length (for the warm-up), then the
// period.
struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = hma_simd::LaneState;
  using IndicatorState = hma::IndicatorState;
  using Settings = hma_simd::Params;
  using Params = hma_simd::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return hma::min_data(common::to_count(set[0])); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!hma::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {hma::multipliers(p), p, p >> 1};
  }
  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    const std::uint64_t warm_up = p.period + hma::sqrt_period(p.period);
    return {.warm_up = warm_up, .lookback = p.period, .lengths = {length - warm_up}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return {hma::State::init_state(in[0], p.period).second, p.period};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], std::move(final), p.period, p.period2, p.multipliers);
  }

  struct Kernel {
    Params shared{};  // over assets, every lane's
    template <std::size_t K, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
      if constexpr (road_train::kAssetLanes<P>) {
        const auto c = hma::Constants<double>::from(shared.multipliers);
        run<K>(in, out, states, [&](std::size_t) { return shared.period; }, [&](std::size_t) { return c; });
      } else {
        run<K>(
            in, out, states, [&](std::size_t k) { return params[k]->period; },
            [&](std::size_t k) { return hma::Constants<double>::from(params[k]->multipliers); });
      }
    }
  };
  // The kernel, wrapped by lane_refresh inside the rotation of the assets'
  // rings, so that a lane taken again starts where the pass started.
  struct Driver {
    Params shared{};  // over assets, every lane's
    template <std::size_t K, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
      if constexpr (road_train::kAssetLanes<P>) {
        // Each run starts the assets' rings from their oldest difference in
        // slot 0, as their saved states have always had them.
        for (LaneState* s : states) {
          auto& ring = s->prev_diff;
          ring.vals = ring.to_ordered_vec();
          ring.index = 0;
          ring.prev_idx = ring.capacity - 1;
        }
      }
      lane_refresh::Driver<Refresh, Kernel>{Kernel{shared}}.template next_run<K>(in, out, states, params);
    }
  };
  static Driver driver(const Params& p, indicator_types::OptionalOutputs) { return {p}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd
