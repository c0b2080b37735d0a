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
// Each lane keeps the three watches of the one-series state (window_watch.hpp),
// the inner windows' on the series, the ring's on the differences it pushes
// (ring_pass::Rings::watched), and takes its sums afresh at the same bars as
// the one-series path, from the same windows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/window_watch.hpp"
#include "indicators/wma.hpp"
#include "numeric/fma_target.hpp"

namespace orvik::indicators::simd_indicators::hma_simd {

// The lane record of both batch forms (Pass below) over K lanes; each lane's
// ring of differences stays in its own state, laid out straight for a run.
template <class T>
struct Pass;
namespace assets {
template <std::size_t K>
using SimdState = Pass<orvik::numeric::Lanes<K>>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = Pass<orvik::numeric::Lanes<K>>;
}  // namespace options

// A lane's state: the one-series state and its period.
struct LaneState : hma::State {
  std::uint64_t period = 0;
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
  // 1 once a subtraction is owed (from a run's second bar on), else 0: a
  // number, not a bool, so that a copy of the record is whole vectors (a
  // byte stored and read back within a vector stalls the copy).
  T owed;
};

// What the ring pass's watch needs of a lane (ring_pass::Rings::watched):
// windows 0 and 1 are the full and the half window, which take in the
// newest value (tap 0), window 2 the ring of differences.
struct Watched {
  static constexpr std::size_t windows = 3;

  template <class M>
  static M magnitude(const std::array<const double*, 3>& at, std::ptrdiff_t t, std::size_t) {
    return lane_walk::entering_magnitude<M>(at, t);
  }

  // Lane g's bar again, as the step takes it, the inner windows in `fresh`
  // taken afresh from the window after the bar (taps 1 and 2 are the values
  // leaving them) as hma's one-series loop takes them.
  template <class S, std::size_t NT>
  static ring_pass::Out<double, 1> redo(S& after, const S& before, std::size_t g, unsigned fresh,
                                        const std::array<const double*, NT>& at, double back) {
    const auto of = [g](const auto& v) { return lane_of(v, g); };
    const hma::Constants<double> c{of(before.c.s),        of(before.c.ds),      of(before.c.divisor1),
                                   of(before.c.weight1),  of(before.c.divisor2), of(before.c.weight2)};
    Window<double> full{of(before.full.sum), of(before.full.weighted_sum)};
    Window<double> half{of(before.half.sum), of(before.half.weighted_sum)};
    double wss = of(before.wss), ss = of(before.ss);
    if (of(before.owed) != 0.0) ss = ss - back;
    const auto afresh = [](Window<double>& w, const double* oldest, double count) {
      const wma::State f = wma::State::sums_of({oldest + 1, static_cast<std::uint64_t>(count)});
      w = {f.sum, f.weighted_sum};
      return f.weighted_sum;
    };
    const double w1 = (fresh & 1u) ? afresh(full, at[1], c.weight1) : wma::cycle_sums(full, at[0][0], at[1][0], c.weight1);
    const double w2 = (fresh & 2u) ? afresh(half, at[2], c.weight2) : wma::cycle_sums(half, at[0][0], at[2][0], c.weight2);
    const auto [a1, a2] = numeric::divide_pair(w1, c.divisor1, w2, c.divisor2);
    const double d = std::fma(a2, 2.0, -a1);
    wss = std::fma(d, c.s, wss);
    ss = ss + d;
    const double output = wss / c.ds;
    wss = wss - ss;
    set_lane(after.full.sum, g, full.sum);
    set_lane(after.full.weighted_sum, g, full.weighted_sum);
    set_lane(after.half.sum, g, half.sum);
    set_lane(after.half.weighted_sum, g, half.weighted_sum);
    set_lane(after.wss, g, wss);
    set_lane(after.ss, g, ss);
    return {d, {output}};
  }

  // Lane g's outer sums afresh from its ring after the bar, w(k) oldest
  // first, as hma::outer_afresh takes them; the subtraction of the oldest
  // stays owed to the next bar.
  template <class S, class W>
  static std::array<double, 1> refresh(S& state, std::size_t g, W&& w) {
    const auto slots = static_cast<std::uint64_t>(lane_of(state.c.s, g));
    const hma::Constants<double> c{lane_of(state.c.s, g), lane_of(state.c.ds, g), 0.0, 0.0, 0.0, 0.0};
    const hma::Outer o = hma::outer_sums(w, slots, c);
    set_lane(state.wss, g, o.wss);
    set_lane(state.ss, g, o.sum);
    return {o.output};
  }

  static void set_lane(double& v, std::size_t, double x) { v = x; }
  static void set_lane(Lanes<2>& v, std::size_t g, double x) { v.p[0][g] = x; }
  static double lane_of(double v, std::size_t) { return v; }
  static double lane_of(const Lanes<2>& v, std::size_t g) { return v.p[0][g]; }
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
              numeric::splat<T>(0.0)};
    ring_pass::Taps<G, 3> taps;  // newest, leaving the full window, leaving the half window
    std::array<window_watch::Tracker, 3 * G> trackers;
    for (std::size_t g = 0; g < G; ++g) {
      const double* in = inputs[j + g][0].data();
      const std::uint64_t p = period(j + g);
      taps[0][g] = in + p;
      taps[1][g] = in;
      taps[2][g] = in + (p - (p >> 1));
      const LaneState& r = *states[j + g];
      trackers[3 * g] = window_watch::Tracker::start(r.state1.watch, p);
      trackers[3 * g + 1] = window_watch::Tracker::start(r.state2.watch, p >> 1);
      trackers[3 * g + 2] = window_watch::Tracker::start(r.watch, r.prev_diff.capacity);
    }
    ring_pass::Rings<G> rings([&](std::size_t g) -> auto& { return states[j + g]->prev_diff; }, bars, scratch);
    s = rings.template watched<Watched>(
        s, trackers, taps, ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)},
        [](Pass<T>& l, const std::array<T, 3>& x, const T& back) {
          const T one = numeric::splat<T>(1.0);
          l.ss = numeric::select(l.owed == one, l.ss - back, l.ss);
          l.owed = one;
          const hma::Hull<T> h = hma::hull_enter<true>(l.full, l.half, l.wss, l.ss, x[0], x[1], x[2], l.c);
          return ring_pass::Out<T, 1>{h.difference, {h.output}};
        });
    s.ss = s.ss - of([&](std::size_t k) { return states[k]->prev_diff.vals[states[k]->prev_diff.index]; });
    for (std::size_t g = 0; g < G; ++g) {
      LaneState& r = *states[j + g];
      r.state1 = {ring_pass::lane<G>(s.full.sum, g), ring_pass::lane<G>(s.full.weighted_sum, g),
                  trackers[3 * g].stop(bars)};
      r.state2 = {ring_pass::lane<G>(s.half.sum, g), ring_pass::lane<G>(s.half.weighted_sum, g),
                  trackers[3 * g + 1].stop(bars)};
      r.weighted_sumsqrt = ring_pass::lane<G>(s.wss, g);
      r.sumsqrt = ring_pass::lane<G>(s.ss, g);
      r.watch = trackers[3 * g + 2].stop(bars);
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

// The kernel of both forms: over assets every lane has `shared`, over option
// sets its own Params.
struct Kernel {
  Params shared{};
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

  // The kernel, after the rotation of the assets' rings.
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
      Kernel{shared}.template next_run<K>(in, out, states, params);
    }
  };
  static Driver driver(const Params& p, indicator_types::OptionalOutputs) { return {p}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd
