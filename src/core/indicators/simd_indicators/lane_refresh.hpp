#pragma once
// The lanes' side of window_refresh.hpp: a lane takes its sums afresh at the
// bars where the one-series path does, and gives that bar the one-series
// bar's values. The walks cannot stop at such a bar (a pair of lanes, or
// several pairs, steps as one), so a kernel's step only raises its lane's
// `alarm` where window_refresh::suspect holds; after the run, a lane whose
// alarm is up and whose inputs hold such a bar runs again alone from its
// record before the run, in stretches cut at those bars, each of which the
// description takes itself. A lane without such a bar keeps what the run
// gave it, so an alarm that `leaves` does not confirm costs only the look.
//
// A description D that forgets so supplies, over its lane record S (whose
// `alarm` is a bool field the walks carry as a lane mask):
//   static bool leaves(const S&, road_train::InList in, std::size_t t);
//     whether its sums are taken afresh at bar t of the run, t counted from
//     the run's first bar, in[i][t] being the oldest value window i holds
//     before that bar when the lookback is the window, the record being the
//     lane's before the run (where the window is a ring the record keeps);
//   static void refresh(S&, road_train::InList in, road_train::OutList out, std::size_t t);
//     bar t with the sums taken afresh: the record past bar t and the bar's
//     cells out[k][t] of every line that is not empty.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <span>

#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::lane_refresh {

template <class D, class S>
concept Forgets = requires(S& s, const S& c, road_train::InList in, road_train::OutList out, std::size_t t) {
  { D::leaves(c, in, t) } -> std::convertible_to<bool>;
  D::refresh(s, in, out, t);
  s.alarm;
};

// Any driver of a description that forgets: its kernel's runs, then the
// lanes that met a large value leaving run again as above.
template <class D, class Inner>
struct Driver {
  static constexpr bool by_pairs = road_train::ByPairs<Inner>;
  Inner inner;

  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    std::array<S, K> before;
    for (std::size_t j = 0; j < K; ++j) {
      states[j]->alarm = false;
      before[j] = *states[j];
    }
    inner.template next_run<K>(in, out, states, params);
    for (std::size_t j = 0; j < K; ++j)
      if (states[j]->alarm) again(in[j], out[j], states[j], before[j], params[j]);
  }

 private:
  template <class S, class P>
  void again(road_train::InList in, road_train::OutList out, S* state, S& from, const P* param) const {
    std::size_t run = 0;
    for (const road_train::OutWindow& line : out) run = std::max(run, line.size());
    const S first = from;
    const auto fires = [&](std::size_t t) { return D::leaves(first, in, t); };
    std::size_t t = 0;
    while (t < run && !fires(t)) ++t;
    if (t == run) return;  // the alarm was the test's alone: the run stands
    from.alarm = false;
    std::size_t start = 0;
    for (;;) {
      stretch(in, out, from, param, start, t, run);
      if (t == run) break;
      D::refresh(from, in, out, t);
      start = ++t;
      while (t < run && !fires(t)) ++t;
    }
    from.alarm = false;
    *state = from;
  }

  // Bars [start, end) of a run of `run` bars, one lane alone.
  template <class S, class P>
  void stretch(road_train::InList in, road_train::OutList out, S& s, const P* param, std::size_t start,
               std::size_t end, std::size_t run) const {
    if (end == start) return;
    std::array<road_train::InWindow, road_train::kMaxWindows> ins;
    std::array<road_train::OutWindow, road_train::kMaxWindows> outs;
    for (std::size_t i = 0; i < in.size(); ++i) ins[i] = in[i].subspan(start, in[i].size() - run + (end - start));
    for (std::size_t k = 0; k < out.size(); ++k)
      outs[k] = out[k].empty() ? out[k] : out[k].subspan(start, end - start);
    const road_train::InList lane_in(ins.data(), in.size());
    const road_train::OutList lane_out(outs.data(), out.size());
    S* const lane_state[1] = {&s};
    const P* const lane_param[1] = {param};
    inner.template next_run<1>(road_train::LaneInputs<1>(&lane_in, 1), road_train::LaneOutputs<1>(&lane_out, 1),
                               road_train::LaneStates<S, 1>(lane_state, 1),
                               road_train::LaneParams<P, 1>(lane_param, 1));
  }
};

// Bar t's values, one a line in line order, into the cells of the lines
// that are not empty (a `refresh` writing its bar).
template <class... V>
void write(road_train::OutList out, std::size_t t, const V&... v) {
  std::size_t k = 0;
  ((out[k].empty() ? void() : void(out[k][t] = v), ++k), ...);
}

// The driver a frame hands the mover: `driver` itself, or wrapped as above
// where the description forgets large values.
template <class D, class S, class Inner>
auto wrap(const Inner& driver) {
  if constexpr (Forgets<D, S>) return Driver<D, Inner>{driver};
  else return driver;
}

}  // namespace orvik::indicators::simd_indicators::lane_refresh
