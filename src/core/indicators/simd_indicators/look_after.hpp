#pragma once
// lane_refresh.hpp's look, taken after the kernel's run of a stretch rather
// than before it. The look reads every input value of the stretch once: run
// first, it is the one that waits for them where they come from memory or a
// far cache (a long series, or many lanes), a wait the kernel would have
// hidden behind its arithmetic, and the kernel then reads them again; run
// after, it finds them where the kernel has just brought them. The kernel
// gives every lane the stretch from its record before it; a lane where the
// look finds a bar that `leaves` confirms goes back to that record and takes
// the stretch again through lane_refresh::Driver, which takes such bars as
// the one-series step does. A lane without one keeps the kernel's result, as
// it does there, so every bit is lane_refresh::Driver's.
//
// For a description D of lane_refresh::Forgets. A frame hands this driver to
// the mover in place of its own, its description kept out of the frame's
// scope (frames.hpp wraps the drivers of frames that forget in
// lane_refresh::Driver, which looks first).
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::look_after {

template <class D, class Inner>
struct Driver {
  static constexpr bool by_pairs = road_train::ByPairs<Inner>;
  Inner inner;

  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    // Stretches as lane_refresh::Driver cuts them: short enough that the
    // look finds their inputs in the cache.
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
  // Whether a bar of a lane's run, its record `s` before it, takes its sums
  // afresh: where `suspect` finds none, or `leaves` confirms none of those
  // it finds, the kernel's run stands.
  template <class S>
  static bool confirmed(const S& s, road_train::InList in, std::size_t run) {
    for (std::size_t t = D::suspect(s, in, 0, run); t < run; t = D::suspect(s, in, t + 1, run))
      if (D::leaves(s, in, t)) return true;
    return false;
  }

  // One run (or stretch) of K lanes: the kernel, the look, and the lanes
  // where it found a bar `leaves` confirms, again from their records before
  // it.
  template <std::size_t K, class S, class P>
  void pass(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
            road_train::LaneParams<P, K> params) const {
    std::array<S, K> before;
    for (std::size_t j = 0; j < K; ++j) before[j] = *states[j];
    inner.template next_run<K>(in, out, states, params);
    for (std::size_t j = 0; j < K; ++j) {
      if (!confirmed(before[j], in[j], lane_refresh::run_of(out[j]))) [[likely]]
        continue;
      *states[j] = before[j];
      lane_refresh::Driver<D, Inner>{inner}.template next_run<1>(
          road_train::LaneInputs<1>(in.data() + j, 1), road_train::LaneOutputs<1>(out.data() + j, 1),
          road_train::LaneStates<S, 1>(states.data() + j, 1), road_train::LaneParams<P, 1>(params.data() + j, 1));
    }
  }
};

}  // namespace orvik::indicators::simd_indicators::look_after
