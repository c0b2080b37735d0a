#pragma once
// The lanes' side of window_refresh.hpp: a lane takes its sums afresh at the
// bars where the one-series path does, and gives that bar the one-series
// bar's values. The walks cannot stop at such a bar (a pair of lanes, or
// several pairs, steps as one), and a test inside them would cost every bar
// of every call, so the kernels test nothing: before a stretch of a run,
// each lane's inputs are looked at for a bar where the value leaving may be
// large (most often by their range alone, window_refresh::calm); the kernel
// runs the stretch; and a lane where such a bar is confirmed (`leaves`)
// runs the stretch again alone from its record before it, in pieces cut at
// those bars, each of which the description takes itself. A stretch is
// short enough that its inputs are still in the cache when the kernel reads
// them.
//
// A description D that forgets so supplies, over its lane record S:
//   static constexpr bool calm_inputs;
//     whether `suspect` finds nothing where every input window is calm
//     (the values it tests are inputs, or lie between them);
//   static std::size_t suspect(const S&, road_train::InList in, std::size_t from, std::size_t to);
//     the first bar t in [from, to) where the value leaving may be large
//     beside the window (a necessary condition of `leaves`), else to;
//   static bool leaves(const S&, road_train::InList in, std::size_t t);
//     whether its sums are taken afresh at bar t;
//   static void refresh(S&, road_train::InList in, road_train::OutList out, std::size_t t);
//     bar t with the sums taken afresh: the record past bar t and the bar's
//     cells out[k][t] of every line that is not empty.
// In all three, t counts from the first bar of the stretch they are handed,
// in[i][t] being the oldest value window i holds before bar t where the
// lookback is the window, and the record S is the lane's as it stood before
// the stretch (in `refresh`, as it stands before bar t).
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <span>

#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::lane_refresh {

template <class D, class S>
concept Forgets = requires(S& s, const S& c, road_train::InList in, road_train::OutList out, std::size_t t) {
  { D::calm_inputs } -> std::convertible_to<bool>;
  { D::suspect(c, in, t, t) } -> std::convertible_to<std::size_t>;
  { D::leaves(c, in, t) } -> std::convertible_to<bool>;
  D::refresh(s, in, out, t);
};

// Bars looked at and run at once. A lane whose lookback is long (a kernel
// may read all of it at the start of every run) takes longer stretches, so
// that what a run costs besides its bars stays small.
inline constexpr std::size_t kStretch = 4096;

// The cells of a run: every line of a lane is as long as the run, or empty.
inline std::size_t run_of(road_train::OutList lane_out) {
  std::size_t run = 0;
  for (const road_train::OutWindow& line : lane_out) run = std::max(run, line.size());
  return run;
}

// A lane's windows cut to bars [start, start + bars) of a run of `run`
// bars: each input window keeps the lookback before its first bar.
struct Cut {
  std::array<road_train::InWindow, road_train::kMaxWindows> ins;
  std::array<road_train::OutWindow, road_train::kMaxWindows> outs;
  road_train::InList in;
  road_train::OutList out;

  Cut(road_train::InList lane_in, road_train::OutList lane_out, std::size_t run, std::size_t start, std::size_t bars) {
    for (std::size_t i = 0; i < lane_in.size(); ++i)
      ins[i] = lane_in[i].subspan(start, lane_in[i].size() - run + bars);
    for (std::size_t k = 0; k < lane_out.size(); ++k)
      outs[k] = lane_out[k].empty() ? lane_out[k] : lane_out[k].subspan(start, bars);
    in = road_train::InList(ins.data(), lane_in.size());
    out = road_train::OutList(outs.data(), lane_out.size());
  }
  Cut(const Cut&) = delete;
  Cut& operator=(const Cut&) = delete;
};

// Any driver of a description that forgets: its kernel's runs, stretch by
// stretch, and the lanes that met a large value leaving run again as above.
// `After`: the look is made after the kernel's run of a stretch instead of
// before it (lane_look.hpp says where that is cheaper); the lanes' records
// before the stretch are kept for the lanes whose look finds a bar.
template <class D, class Inner, bool After = false>
struct Driver {
  static constexpr bool by_pairs = road_train::ByPairs<Inner>;
  Inner inner;

  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    const std::size_t run = run_of(out[0]);
    std::size_t lookback = 0;
    bool even = true;  // every lane's run as long: one cut serves them all
    for (std::size_t j = 0; j < K; ++j) {
      even = even && run_of(out[j]) == run;
      for (const road_train::InWindow& w : in[j]) lookback = std::max(lookback, w.size() - std::min(w.size(), run));
    }
    const std::size_t stretch = std::max(kStretch, 8 * lookback);
    if (run <= stretch || !even) return pass<K>(in, out, states, params, run);
    for (std::size_t start = 0; start < run; start += stretch) {
      const std::size_t bars = std::min(stretch, run - start);
      std::array<std::array<road_train::InWindow, road_train::kMaxWindows>, K> ins;
      std::array<std::array<road_train::OutWindow, road_train::kMaxWindows>, K> outs;
      std::array<road_train::InList, K> cut_in;
      std::array<road_train::OutList, K> cut_out;
      for (std::size_t j = 0; j < K; ++j) {
        for (std::size_t i = 0; i < in[j].size(); ++i) ins[j][i] = in[j][i].subspan(start, in[j][i].size() - run + bars);
        for (std::size_t k = 0; k < out[j].size(); ++k)
          outs[j][k] = out[j][k].empty() ? out[j][k] : out[j][k].subspan(start, bars);
        cut_in[j] = road_train::InList(ins[j].data(), in[j].size());
        cut_out[j] = road_train::OutList(outs[j].data(), out[j].size());
      }
      pass<K>(road_train::LaneInputs<K>(cut_in.data(), K), road_train::LaneOutputs<K>(cut_out.data(), K), states,
              params, bars);
    }
  }

 private:
  // Whether every input window of a lane is calm. Lanes over one series (the
  // option sets) share its windows' ends: a window calm where it is longest
  // is calm in every lane that holds a part of it.
  template <std::size_t K>
  static void calm(road_train::LaneInputs<K> in, std::array<bool, K>& out) {
    for (std::size_t j = 0; j < K; ++j) {
      bool known = false;
      for (std::size_t e = 0; e < j && !known; ++e) {
        bool same = in[e].size() == in[j].size();
        for (std::size_t i = 0; same && i < in[j].size(); ++i)
          same = in[e][i].data() + in[e][i].size() == in[j][i].data() + in[j][i].size() &&
                 in[e][i].size() >= in[j][i].size();
        if (same && out[e]) known = true;
      }
      if (known) {
        out[j] = true;
        continue;
      }
      // The longest window of the lanes ending where this one does.
      bool all = true;
      for (std::size_t i = 0; all && i < in[j].size(); ++i) {
        std::size_t longest = in[j][i].size();
        for (std::size_t e = j + 1; e < K; ++e)
          if (in[e].size() == in[j].size() && in[e][i].data() + in[e][i].size() == in[j][i].data() + in[j][i].size())
            longest = std::max(longest, in[e][i].size());
        const double* end = in[j][i].data() + in[j][i].size();
        all = window_refresh::calm(end - longest, longest);
      }
      out[j] = all;
    }
  }

  // One run (or stretch) of K lanes: the look, the kernel, and the lanes
  // where the look found a bar, again where it is confirmed.
  template <std::size_t K, class S, class P>
  void pass(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
            road_train::LaneParams<P, K> params, std::size_t run) const {
    if constexpr (After) {
      std::array<S, K> before;
      for (std::size_t j = 0; j < K; ++j) before[j] = *states[j];
      inner.template next_run<K>(in, out, states, params);
      std::array<bool, K> quiet{};
      if constexpr (D::calm_inputs)
        if (run > 0) calm<K>(in, quiet);
      for (std::size_t j = 0; j < K; ++j) {
        const std::size_t lane_run = run_of(out[j]);
        if (quiet[j] || lane_run == 0) continue;
        if (const std::size_t t = D::suspect(before[j], in[j], 0, lane_run); t < lane_run)
          again(in[j], out[j], states[j], before[j], params[j], t, lane_run);
      }
      return;
    }
    std::array<std::size_t, K> first;
    std::array<bool, K> quiet{};
    if constexpr (D::calm_inputs)
      if (run > 0) calm<K>(in, quiet);
    bool any = false;
    for (std::size_t j = 0; j < K; ++j) {
      const std::size_t lane_run = run_of(out[j]);
      first[j] = quiet[j] ? lane_run : D::suspect(*states[j], in[j], 0, lane_run);
      any = any || first[j] < lane_run;
    }
    if (!any) [[likely]]
      return inner.template next_run<K>(in, out, states, params);
    std::array<S, K> before;
    for (std::size_t j = 0; j < K; ++j)
      if (first[j] < run_of(out[j])) before[j] = *states[j];
    inner.template next_run<K>(in, out, states, params);
    for (std::size_t j = 0; j < K; ++j)
      if (const std::size_t lane_run = run_of(out[j]); first[j] < lane_run)
        again(in[j], out[j], states[j], before[j], params[j], first[j], lane_run);
  }

  // Lane j once more from `from`, its record before the run, where a bar at
  // or after `t` is confirmed; else the run stands.
  template <class S, class P>
  void again(road_train::InList in, road_train::OutList out, S* state, const S& from, const P* param, std::size_t t,
             std::size_t run) const {
    const auto next = [&](std::size_t u) {
      for (;; ++u) {
        u = D::suspect(from, in, u, run);
        if (u == run || D::leaves(from, in, u)) return u;
      }
    };
    t = next(t);
    if (t == run) return;  // the look's alone: the run stands
    S s = from;
    std::size_t start = 0;
    for (;;) {
      if (t > start) {
        const Cut cut(in, out, run, start, t - start);
        S* const lane_state[1] = {&s};
        const P* const lane_param[1] = {param};
        inner.template next_run<1>(road_train::LaneInputs<1>(&cut.in, 1), road_train::LaneOutputs<1>(&cut.out, 1),
                                   road_train::LaneStates<S, 1>(lane_state, 1),
                                   road_train::LaneParams<P, 1>(lane_param, 1));
      }
      if (t == run) break;
      D::refresh(s, in, out, t);
      start = t + 1;
      t = start < run ? next(start) : run;
    }
    *state = s;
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
