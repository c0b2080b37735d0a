#pragma once
// The true range volatility lanes. A lane's state (its ring of averages and
// its previous close) is walked a pair of lanes at a time (ring_pass.hpp) with
// the one-series step: the true range is tr::true_range and the average and
// ratio trvi::step, so every lane's values and state, ring positions
// included, are bit for bit those of the one-series calculation, on bars with
// NaN or a high below the low as on any other. The average's fused
// multiply-add is an instruction on the x86-64-v3 level.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "indicators/ema.hpp"
#include "numeric/fma_chain.hpp"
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

// What a pass over assets carries from bar to bar.
template <class T>
struct Running {
  T e;  // the newest average
  T prev_close;
};

// The lane records over K lanes: over assets Running; over option sets each
// lane's newest average alone, the previous close and each bar's true range
// being the group's. Each lane's ring of averages stays in its own state,
// laid out straight for a run.
namespace assets {
template <std::size_t K>
using SimdState = Running<orvik::numeric::Lanes<K>>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = orvik::numeric::Lanes<K>;
}  // namespace options

// One bar over assets: taps high, low, close; lines trvi, then tr and ema
// where selected.
template <class T, bool Tr, bool Ema>
struct AssetStep {
  static constexpr std::size_t lines = 1 + Tr + Ema;
  T a, b;
  ring_pass::Out<T, lines> operator()(Running<T>& s, const std::array<T, 3>& x, const T& old) const {
    const T tr = tr::true_range(x[0], x[1], s.prev_close);
    s.prev_close = x[2];
    const T v = trvi::step(s.e, tr, old, cvi::price_unit(x[2]), a, b);
    if constexpr (Tr && Ema) return {s.e, {v, tr, s.e}};
    else if constexpr (Tr) return {s.e, {v, tr}};
    else if constexpr (Ema) return {s.e, {v, s.e}};
    else return {s.e, {v}};
  }
};

// One bar over option sets: tap the group's true range and the rounding unit
// of the bar's close; lines trvi, then ema where selected.
template <class T, bool Ema>
struct OptionStep {
  static constexpr std::size_t lines = 1 + Ema;
  T a, b;
  ring_pass::Out<T, lines> operator()(T& e, const std::array<T, 2>& x, const T& old) const {
    const T v = trvi::step(e, x[0], old, x[1], a, b);
    if constexpr (Ema) return {e, {v, e}};
    else return {e, {v}};
  }
};

// Whether any lane of the pass writes line k.
template <std::size_t G>
bool any(const std::array<double*, G>& line) {
  for (double* p : line)
    if (p != nullptr) return true;
  return false;
}

// Over assets: every lane reads its own bars from its own previous close.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, const ema::Multipliers& m) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::Scratch scratch;
  const auto pass = [&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const ring_pass::Taps<G, 3> taps{ring_pass::tap<G>(inputs, j, 0), ring_pass::tap<G>(inputs, j, 1),
                                     ring_pass::tap<G>(inputs, j, 2)};
    const auto trvi_line = ring_pass::line<G>(outputs, j, trvi::kTrvi);
    const auto tr_line = ring_pass::line<G>(outputs, j, trvi::kTr);
    const auto ema_line = ring_pass::line<G>(outputs, j, trvi::kEma);
    ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; }, run, scratch);
    const T a = splat<T>(m.first), b = splat<T>(m.second);
    const Running<T> start{rings.newest(),
                           ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->prev_close; })};
    // An asset with no ema cell (two bars, period 1) leaves its lane's
    // pointer null: the walk then tests the lanes per bar.
    const auto walk = [&]<bool Tr, bool Ema>() {
      ring_pass::Lines<G, AssetStep<T, Tr, Ema>::lines> l{trvi_line};
      if constexpr (Tr) l[1] = tr_line;
      if constexpr (Ema) l[1 + Tr] = ema_line;
      return rings.walk(start, taps, l, AssetStep<T, Tr, Ema>{a, b});
    };
    const bool tr = any<G>(tr_line), ema = any<G>(ema_line);
    const Running<T> end = tr && ema ? walk.template operator()<true, true>()
                           : tr      ? walk.template operator()<true, false>()
                           : ema     ? walk.template operator()<false, true>()
                                     : walk.template operator()<false, false>();
    for (std::size_t g = 0; g < G; ++g) states[j + g]->prev_close = ring_pass::lane<G>(end.prev_close, g);
  };
  fma_chain::flattened([&] { ring_pass::each_pass<K>(pass); });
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
  std::vector<double> ranges(run), units(run);
  double prev_close = states[0]->prev_close;
  for (std::size_t t = 0; t < run; ++t) {
    ranges[t] = tr::true_range(high[t], low[t], prev_close);
    units[t] = cvi::price_unit(close[t]);
    prev_close = close[t];
  }
  ring_pass::Scratch scratch;
  const auto pass = [&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const ring_pass::Taps<G, 2> taps{ring_pass::shared<G>(ranges.data()), ring_pass::shared<G>(units.data())};
    const auto trvi_line = ring_pass::line<G>(outputs, j, trvi::kTrvi);
    const auto ema_line = ring_pass::line<G>(outputs, j, trvi::kEma);
    const T a = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.first; });
    const T b = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.second; });
    ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; }, run, scratch);
    if (any<G>(ema_line))
      rings.walk(rings.newest(), taps, ring_pass::Lines<G, 2>{trvi_line, ema_line}, OptionStep<T, true>{a, b});
    else
      rings.walk(rings.newest(), taps, ring_pass::Lines<G, 1>{trvi_line}, OptionStep<T, false>{a, b});
    // The shared true ranges go to the tr lines whole.
    for (double* l : ring_pass::line<G>(outputs, j, trvi::kTr))
      if (l != nullptr) std::copy(ranges.begin(), ranges.end(), l);
  };
  fma_chain::flattened([&] { ring_pass::each_pass<K>(pass); });
  for (std::size_t l = 0; l < K; ++l) states[l]->prev_close = prev_close;
}

// What the shared frames use (ema_period_frames.hpp).
struct Frames {
  static constexpr std::size_t inputs = indicators::trvi::kInputs, outputs = 3;
  using IndicatorState = indicators::trvi::IndicatorState;
  using LaneState = State;
  using Params = trvi_simd::Params;
  static std::uint64_t min_length(const std::array<double, 1>& set) { return indicators::trvi::min_length(set); }
  // The seeding consumes bars 0 .. 2p − 2. At p = 1 the ema line is one cell
  // shorter than trvi: the frame's spare leading cell takes the lane's
  // average of bar 1, which has no cell.
  static std::array<std::size_t, 3> lengths(std::size_t n, std::uint64_t p, indicator_types::OptionalOutputs flags) {
    return indicators::trvi::lengths(n, p, flags);
  }
  static State seed(const indicator_types::Inputs<inputs>& in, std::uint64_t p,
                    const std::array<std::span<double>, 3>& lines) {
    return State::init_state(in, p, lines[indicators::trvi::kTr], lines[indicators::trvi::kEma]);
  }
  template <std::size_t K>
  static void run_assets(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                         road_train::LaneStates<State, K> states, const ema::Multipliers& m) {
    trvi_simd::run_assets<K>(in, out, states, m);
  }
  template <std::size_t K>
  static void run_options(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                          road_train::LaneStates<State, K> states, road_train::LaneParams<Params, K> params) {
    trvi_simd::run_options<K>(in, out, states, params);
  }
};

}  // namespace orvik::indicators::simd_indicators::trvi_simd
