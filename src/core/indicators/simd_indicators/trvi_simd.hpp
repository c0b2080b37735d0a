#pragma once
// The true range volatility lanes. A lane's state (its ring of averages and
// its previous close) is advanced in place pass by pass (ring_pass.hpp) with
// the one-series step: the true range is tr::true_range and the average and
// ratio trvi::step, so every lane's values and state, ring positions
// included, are bit for bit those of the one-series calculation, on bars with
// NaN or a high below the low as on any other.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "indicators/ema.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/tr.hpp"
#include "indicators/trvi.hpp"

namespace orvik::indicators::simd_indicators::trvi_simd {

using indicators::trvi::State;
using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// One option set's lane parameters.
struct Params {
  std::uint64_t period;
  ema::Multipliers multipliers;
};

// A pass's three lines.
template <std::size_t G>
struct Lines {
  ring_pass::Line<G> trvi, tr, ema;
  bool optional() const {
    for (std::size_t g = 0; g < G; ++g)
      if (tr.at[g] != nullptr || ema.at[g] != nullptr) return true;
    return false;
  }
};

template <std::size_t G, std::size_t K>
Lines<G> lines(road_train::LaneOutputs<K> outputs, std::size_t j) {
  return {ring_pass::line<G>(outputs, j, trvi::kTrvi), ring_pass::line<G>(outputs, j, trvi::kTr),
          ring_pass::line<G>(outputs, j, trvi::kEma)};
}

// A pass of lanes over `run` bars; `true_range(t)` gives bar t's true
// ranges and moves the previous close on. The loop writing trvi alone (no
// optional line selected) tests nothing per bar.
template <std::size_t G, class TrueRange>
inline void advance(ring_pass::Rings<G>& rings, const Lines<G>& out, std::size_t run, const ring_pass::Pass<G>& a,
                    const ring_pass::Pass<G>& b, TrueRange&& true_range) {
  ring_pass::Pass<G> e = rings.newest();
  if (!out.optional()) {
    for (std::size_t t = 0; t < run; ++t) {
      out.trvi.put(t, trvi::step(e, true_range(t), rings.oldest(), a, b));
      rings.push(e);
    }
    return;
  }
  for (std::size_t t = 0; t < run; ++t) {
    const ring_pass::Pass<G> tr = true_range(t);
    out.trvi.put(t, trvi::step(e, tr, rings.oldest(), a, b));
    rings.push(e);
    out.tr.put_where_present(t, tr);
    out.ema.put_where_present(t, e);
  }
}

// Over assets: every lane reads its own bars from its own previous close.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, const ema::Multipliers& m) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const auto high = ring_pass::series<G>(inputs, j, 0), low = ring_pass::series<G>(inputs, j, 1),
               close = ring_pass::series<G>(inputs, j, 2);
    T prev_close = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->prev_close; });
    {
      ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; });
      advance<G>(rings, lines<G>(outputs, j), run, splat<T>(m.first), splat<T>(m.second), [&](std::size_t t) {
        const T tr = tr::true_range(high[t], low[t], prev_close);
        prev_close = close[t];
        return tr;
      });
    }
    for (std::size_t g = 0; g < G; ++g) states[j + g]->prev_close = ring_pass::lane<G>(prev_close, g);
  });
}

// Over option sets: the lanes stand at the same bar of one series, so they
// share the previous close and each bar's true range is taken once for the
// group; every lane keeps its own period, factors and ring.
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<State, K> states, road_train::LaneParams<Params, K> params) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const double* high = inputs[0][0].data();
  const double* low = inputs[0][1].data();
  const double* close = inputs[0][2].data();
  std::vector<double> ranges(run);
  double prev_close = states[0]->prev_close;
  for (std::size_t t = 0; t < run; ++t) {
    ranges[t] = tr::true_range(high[t], low[t], prev_close);
    prev_close = close[t];
  }
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const Lines<G> out = lines<G>(outputs, j);
    const T a = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.first; });
    const T b = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.second; });
    // The shared true ranges go to the tr lines whole, not bar by bar.
    const Lines<G> without_tr{out.trvi, ring_pass::Line<G>{}, out.ema};
    ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; });
    advance<G>(rings, without_tr, run, a, b, [&](std::size_t t) { return splat<T>(ranges[t]); });
    for (std::size_t g = 0; g < G; ++g)
      if (out.tr.at[g] != nullptr) std::copy(ranges.begin(), ranges.end(), out.tr.at[g]);
  });
  for (std::size_t l = 0; l < K; ++l) states[l]->prev_close = prev_close;
}

}  // namespace orvik::indicators::simd_indicators::trvi_simd
