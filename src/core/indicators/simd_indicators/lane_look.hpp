#pragma once
// lane_refresh.hpp's look, made after the kernel's run of a stretch instead
// of before it. A look before a run is the first pass over its inputs: on a
// long series it fetches them from memory, and the kernel, reading them
// again, finds them in the cache but has paid nothing less for that, its
// loads overlapping its arithmetic. After the kernel, the look reads what
// the kernel has just read, from the cache, a stretch being short enough
// to stay there. The lanes' records before the stretch are kept, as a lane
// whose look finds a bar runs the stretch again from there, in pieces cut at
// those bars, each of which the description takes itself
// (lane_refresh::Driver's `again`).
//
// The description D is lane_refresh's (lane_refresh::Forgets). A frame whose
// driver is wrapped here is no description itself, so that frames.hpp does
// not wrap it in lane_refresh's driver too.
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::lane_look {

template <class D, class Inner>
struct Driver {
  static constexpr bool by_pairs = road_train::ByPairs<Inner>;
  Inner inner;

  // As lane_refresh::Driver cuts a run into stretches.
  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    static_assert(lane_refresh::Forgets<D, S>, "a lane look without a description that forgets");
    const std::size_t run = lane_refresh::run_of(out[0]);
    std::size_t lookback = 0;
    bool even = true;  // every lane's run as long: one cut serves them all
    for (std::size_t j = 0; j < K; ++j) {
      even = even && lane_refresh::run_of(out[j]) == run;
      for (const road_train::InWindow& w : in[j]) lookback = std::max(lookback, w.size() - std::min(w.size(), run));
    }
    const std::size_t stretch = std::max(lane_refresh::kStretch, 8 * lookback);
    if (run <= stretch || !even) return pass<K>(in, out, states, params);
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
              params);
    }
  }

 private:
  // Whether every input window of a lane is calm, as lane_refresh::Driver
  // decides it: lanes over one series (the option sets) share its windows'
  // ends, and a window calm where it is longest is calm in every lane that
  // holds a part of it.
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

  // One stretch of K lanes: the kernel, the look, and the lanes where the
  // look found a bar, again where it is confirmed.
  template <std::size_t K, class S, class P>
  void pass(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
            road_train::LaneParams<P, K> params) const {
    std::array<S, K> before;
    for (std::size_t j = 0; j < K; ++j) before[j] = *states[j];
    inner.template next_run<K>(in, out, states, params);
    std::array<bool, K> quiet{};
    if constexpr (D::calm_inputs) calm<K>(in, quiet);
    for (std::size_t j = 0; j < K; ++j) {
      const std::size_t run = lane_refresh::run_of(out[j]);
      if (quiet[j] || run == 0) continue;
      if (const std::size_t t = D::suspect(before[j], in[j], 0, run); t < run)
        again(in[j], out[j], states[j], before[j], params[j], t, run);
    }
  }

  // Lane j once more from `from`, its record before the stretch, where a bar
  // at or after `t` is confirmed; else the kernel's stretch stands.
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
    if (t == run) return;  // the look's alone: the stretch stands
    S s = from;
    std::size_t start = 0;
    for (;;) {
      if (t > start) {
        const lane_refresh::Cut cut(in, out, run, start, t - start);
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

}  // namespace orvik::indicators::simd_indicators::lane_look
