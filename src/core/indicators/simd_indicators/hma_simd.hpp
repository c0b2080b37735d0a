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
// The kernel tests nothing per bar. A lane takes its sums afresh where the
// one-series step does (hma::hull_or_refresh) by two looks after a stretch
// (lane_look.hpp): at a value leaving either weighted window that is large
// beside the newest (Refresh, on the series alone), and at a difference
// leaving the ring that is large beside the new one, which the kernel looks
// for in the differences it laid out straight (RingLook). A lane that meets
// either runs again alone from its record before the stretch, in pieces cut
// at those bars.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_look.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::hma_simd {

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
  bool first;  // no subtraction is owed at a run's first bar
};

// The Range of each lane's values in rows 0 .. n − 1 of a pair, lane g's at
// rows[2 r + g].
inline std::array<window_refresh::Range, 2> lane_ranges(const double* rows, std::size_t n) {
  return window_refresh::ranges<2>(rows, 2 * n);
}

// The first k in [0, len) where the difference leaving the ring of s slots
// of lane g, rows[2 k + g], is large beside the new one, rows[2 (k + s) + g],
// and leaves the ring as it stands after the bar, rows k + 1 .. k + s
// (window_refresh::suspect and leaves, as hma::hull_or_refresh decides on
// its ring), else len; the rows as ring_pass::Rings hands them. None where
// the lane's rows are calm (`range`, its lane_ranges). The pair's other lane
// is scanned along and passed over. Kept out of the kernel's loop, which it
// follows once a stretch.
[[gnu::noinline]] inline std::size_t ring_afresh(const double* rows, std::size_t g, std::uint64_t s,
                                                 std::size_t len, const window_refresh::Range& range) {
  if (range.calm()) return len;
  const std::size_t n = 2 * len;
  for (std::size_t i = g; i < n; ++i) {
    i += window_refresh::next_suspect(rows + i, rows + i + 2 * s, n - i);
    if (i >= n) break;
    if (i % 2 != g) continue;
    const std::size_t k = i / 2;
    std::vector<double> ring(s);
    for (std::uint64_t m = 0; m < s; ++m) ring[m] = rows[2 * (k + 1 + m) + g];
    if (window_refresh::leaves(rows[i], ring)) return k;
  }
  return len;
}

// One run of K lanes. Lane j's input window holds period(j) values before its
// run; constants(j) gives its hma::Constants<double>. A lane's ring keeps its
// slots and positions as the one-series step would leave them from where they
// stand. Where `found` is not null, found[j] becomes the first bar of the run
// where lane j's ring would take its sums afresh (ring_afresh), else the
// run's length.
template <std::size_t K, class Period, class ConstantsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period, ConstantsOf&& constants,
         std::size_t* found = nullptr) {
  const std::size_t bars = outputs[0][0].size();
  if (found != nullptr) std::fill_n(found, K, bars);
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
              true};
    ring_pass::Taps<G, 3> taps;  // newest, leaving the full window, leaving the half window
    for (std::size_t g = 0; g < G; ++g) {
      const double* in = inputs[j + g][0].data();
      const std::uint64_t p = period(j + g);
      taps[0][g] = in + p;
      taps[1][g] = in;
      taps[2][g] = in + (p - (p >> 1));
    }
    ring_pass::Rings<G> rings([&](std::size_t g) -> auto& { return states[j + g]->prev_diff; }, bars, scratch);
    std::array<std::uint64_t, G> slots;
    for (std::size_t g = 0; g < G; ++g) slots[g] = states[j + g]->prev_diff.capacity;
    s = rings.walk(
        s, taps, ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)},
        [](Pass<T>& l, const std::array<T, 3>& x, const T& back) {
          if (!l.first) l.ss = l.ss - back;
          l.first = false;
          const hma::Hull<T> h = hma::hull_enter<true>(l.full, l.half, l.wss, l.ss, x[0], x[1], x[2], l.c);
          return ring_pass::Out<T, 1>{h.difference, {h.output}};
        },
        [&](std::size_t t, std::size_t len, const double* rows) {
          if (found == nullptr) return;
          std::array<window_refresh::Range, 2> ranges = lane_ranges(rows, slots[0] + len);
          for (std::size_t g = 0; g < G; ++g) {
            if (found[j + g] != bars) continue;
            if (g > 0 && slots[g] != slots[0]) ranges = lane_ranges(rows, slots[g] + len);
            if (const std::size_t k = ring_afresh(rows, g, slots[g], len, ranges[g]); k < len) found[j + g] = t + k;
          }
        });
    s.ss = s.ss - of([&](std::size_t k) { return states[k]->prev_diff.vals[states[k]->prev_diff.index]; });
    for (std::size_t g = 0; g < G; ++g) {
      LaneState& r = *states[j + g];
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

// The look on the series (lane_refresh.hpp): bar t drops in[0][t] from the
// full window and in[0][t + p − p2] from the half one, and takes in the
// newest value in[0][t + p], every one an input. The differences leaving the
// ring are the kernel's to look at (RingLook). A bar found is taken by
// hma::hull_or_refresh with the lanes' rounding, which takes each window's
// sums afresh where it decides so: a bar where nothing is taken afresh
// gives the bits of the pass.
struct Refresh {
  static constexpr bool calm_inputs = true;
  static std::size_t suspect(const LaneState& s, road_train::InList in, std::size_t from, std::size_t to) {
    const std::uint64_t p = s.period, p2 = p >> 1;
    const double* newest = in[0].data() + p + from;
    const std::size_t full = window_refresh::next_suspect(newest - p, newest, to - from);
    return from + window_refresh::next_suspect(newest - p2, newest, full);
  }
  // As wma::refreshes decides for either window, its sums' finiteness left
  // to `refresh`.
  static bool leaves(const LaneState& s, road_train::InList in, std::size_t t) {
    const std::uint64_t p = s.period, p2 = p >> 1;
    const double* x = in[0].data() + t;
    const double* half = x + (p - p2);
    return (window_refresh::suspect(x[0], x[p]) && window_refresh::leaves(x[0], std::span<const double>(x + 1, p))) ||
           (window_refresh::suspect(*half, x[p]) &&
            window_refresh::leaves(*half, std::span<const double>(half + 1, p2)));
  }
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

// The kernel of both forms: over assets every lane has `shared`, over option
// sets its own Params.
struct Kernel {
  Params shared{};
  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params,
                std::size_t* found = nullptr) const {
    if constexpr (road_train::kAssetLanes<P>) {
      const auto c = hma::Constants<double>::from(shared.multipliers);
      run<K>(in, out, states, [&](std::size_t) { return shared.period; }, [&](std::size_t) { return c; }, found);
    } else {
      run<K>(
          in, out, states, [&](std::size_t k) { return params[k]->period; },
          [&](std::size_t k) { return hma::Constants<double>::from(params[k]->multipliers); }, found);
    }
  }
};

// The kernel with the look at the differences it computed (run's `found`).
// A lane whose ring takes its sums afresh at a bar of the run runs again
// alone from its record before the run, up to that bar, which
// Refresh::refresh takes. The differences after it are not the ones the run
// computed, so the rest goes in pieces that each run once with the look and
// stand where it finds nothing, and else run again up to the bar it found.
// A lane where the series decides too (Refresh) is taken again by
// lane_look's driver, which hands this one the runs between those bars.
struct RingLook {
  // The first piece after a bar taken afresh, doubling up to a stretch: more
  // such bars are likely near, and a piece cut short runs twice.
  static constexpr std::size_t kPiece = 64;

  Kernel kernel;

  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
    std::array<LaneState, K> before;
    for (std::size_t j = 0; j < K; ++j) before[j] = *states[j];
    std::array<std::size_t, K> found;
    kernel.template next_run<K>(in, out, states, params, found.data());
    for (std::size_t j = 0; j < K; ++j)
      if (const std::size_t run = lane_refresh::run_of(out[j]); found[j] < run)
        again(in[j], out[j], states[j], std::move(before[j]), params[j], found[j], run);
  }

 private:
  // Bars [start, start + bars) of a lane's run of `run` bars from `s`, and
  // where `found` is not null, the first of them where its ring takes its
  // sums afresh, counted from `start`.
  template <class P>
  void piece(road_train::InList in, road_train::OutList out, std::size_t run, std::size_t start, std::size_t bars,
             LaneState& s, const P* param, std::size_t* found) const {
    const lane_refresh::Cut cut(in, out, run, start, bars);
    LaneState* const lane_state[1] = {&s};
    const P* const lane_param[1] = {param};
    kernel.template next_run<1>(road_train::LaneInputs<1>(&cut.in, 1), road_train::LaneOutputs<1>(&cut.out, 1),
                                road_train::LaneStates<LaneState, 1>(lane_state, 1),
                                road_train::LaneParams<P, 1>(lane_param, 1), found);
  }

  // The lane once more from `s`, its record before the run, bar t the first
  // its ring takes afresh.
  template <class P>
  void again(road_train::InList in, road_train::OutList out, LaneState* state, LaneState s, const P* param,
             std::size_t t, std::size_t run) const {
    std::size_t start = 0, bars = kPiece;
    for (;;) {
      if (t > start) piece(in, out, run, start, t - start, s, param, nullptr);
      if (t == run) break;
      Refresh::refresh(s, in, out, t);
      start = t + 1;
      t = run;
      while (start < run) {
        const std::size_t n = std::min(bars, run - start);
        LaneState probe = s;
        std::size_t k = n;
        piece(in, out, run, start, n, probe, param, &k);
        if (k < n) {
          t = start + k;
          break;
        }
        s = std::move(probe);
        start += n;
        bars = std::min(2 * bars, lane_refresh::kStretch);
      }
    }
    *state = std::move(s);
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

  // The kernel, wrapped by lane_look inside the rotation of the assets'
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
      lane_look::Driver<Refresh, RingLook>{RingLook{Kernel{shared}}}.template next_run<K>(in, out, states, params);
    }
  };
  static Driver driver(const Params& p, indicator_types::OptionalOutputs) { return {p}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd
