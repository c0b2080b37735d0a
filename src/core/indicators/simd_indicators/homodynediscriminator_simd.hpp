#pragma once
// K homodyne states side by side, and the homodyne lane kernel. The lane
// state mirrors homodynediscriminator::State field by field, every double a
// lane vector and the (I1, Q1) pair ring split into two rings; each ring has
// one index for all its lanes. The indicators that embed the homodyne state
// (trendline, mama, msw, trendmode, ccfisher) gather and scatter their `hd`
// through SimdState and advance it with homodynediscriminator::step over
// their lane type with LaneAtan.
//
// A lane differs from the one-series path only by its arctangent: lane_atan
// in place of the C library's atan, so the period and what follows from it
// can differ in the last bits. Every lane's results are bit for bit the
// one-series step run with lane_atan, whatever its group or partner.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "numeric/lane_math.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::homodynediscriminator_simd {

using State = indicators::homodynediscriminator::State;
template <class T, std::size_t N>
using Ring = indicators::homodynediscriminator::Ring<T, N>;

namespace detail {

// Lane j of `dst` takes the values of `src` oldest first from slot 0 (0.0
// past the end of a ring that is not full); `elem` picks the double of a slot.
template <std::size_t K, std::size_t N, class Src, class Elem>
void gather_ring(Ring<Lanes<K>, N>& dst, std::size_t j, const Src& src, Elem&& elem) {
  ORVIK_ASSERT(src.index < N, "homodyne ring index past its capacity");
  const bool full = src.count >= N;
  for (std::size_t slot = 0; slot < N; ++slot) {
    double v = 0.0;
    if (full) v = elem(src.vals[src.index + slot < N ? src.index + slot : src.index + slot - N]);
    else if (slot < src.count) v = elem(src.vals[slot]);
    dst.vals[slot].set(j, v);
  }
}

template <std::size_t K, std::size_t N>
void scatter_ring(const Ring<Lanes<K>, N>& src, std::size_t j, Ring<double, N>& dst) {
  for (std::size_t slot = 0; slot < N; ++slot) dst.vals[slot] = src.vals[slot][j];
  dst.index = src.index;
  dst.count = src.count;
}

}  // namespace detail

template <std::size_t K>
struct SimdState {
  Ring<Lanes<K>, 4> price_buf;
  Ring<Lanes<K>, 7> smooth_buf;
  Ring<Lanes<K>, 7> detrender_buf;
  Ring<Lanes<K>, 7> i1_buf;
  Ring<Lanes<K>, 7> q1_buf;
  Lanes<K> i2_prev = Lanes<K>::zero();
  Lanes<K> q2_prev = Lanes<K>::zero();
  Lanes<K> re_prev = Lanes<K>::zero();
  Lanes<K> im_prev = Lanes<K>::zero();
  Lanes<K> period = Lanes<K>::zero();
  Lanes<K> smooth_period = Lanes<K>::zero();

  // Lane j from states[j] (the first K are read): every ring oldest first
  // from slot 0 with index 0, its count from lane 0 alone.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer homodyne states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      const State& h = *states[j];
      const auto same = [](double v) { return v; };
      detail::gather_ring(s.price_buf, j, h.price_buf, same);
      detail::gather_ring(s.smooth_buf, j, h.smooth_buf, same);
      detail::gather_ring(s.detrender_buf, j, h.detrender_buf, same);
      detail::gather_ring(s.i1_buf, j, h.iq1_buf, [](const Lanes<2>& iq) { return iq[0]; });
      detail::gather_ring(s.q1_buf, j, h.iq1_buf, [](const Lanes<2>& iq) { return iq[1]; });
      s.i2_prev.set(j, h.i2_prev);
      s.q2_prev.set(j, h.q2_prev);
      s.re_prev.set(j, h.re_prev);
      s.im_prev.set(j, h.im_prev);
      s.period.set(j, h.period);
      s.smooth_period.set(j, h.smooth_period);
    }
    const State& first = *states[0];
    s.price_buf.count = first.price_buf.count;
    s.smooth_buf.count = first.smooth_buf.count;
    s.detrender_buf.count = first.detrender_buf.count;
    s.i1_buf.count = s.q1_buf.count = first.iq1_buf.count;
    return s;
  }

  // Lane j into states[j], every ring in slot order with the shared index
  // and count; at most K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more homodyne states than lanes");
    for (std::size_t j = 0; j < states.size(); ++j) {
      State& h = *states[j];
      detail::scatter_ring(price_buf, j, h.price_buf);
      detail::scatter_ring(smooth_buf, j, h.smooth_buf);
      detail::scatter_ring(detrender_buf, j, h.detrender_buf);
      for (std::size_t slot = 0; slot < 7; ++slot) {
        h.iq1_buf.vals[slot] = Lanes<2>::zero();
        h.iq1_buf.vals[slot].p[0] = v2d{i1_buf.vals[slot][j], q1_buf.vals[slot][j]};
      }
      h.iq1_buf.index = i1_buf.index;
      h.iq1_buf.count = i1_buf.count;
      h.i2_prev = i2_prev[j];
      h.q2_prev = q2_prev[j];
      h.re_prev = re_prev[j];
      h.im_prev = im_prev[j];
      h.period = period[j];
      h.smooth_period = smooth_period[j];
    }
  }
};

// The homodyne lane step: homodynediscriminator::step on K lanes with lane_atan.
template <std::size_t K>
inline void step(SimdState<K>& s, const Lanes<K>& x) {
  indicators::homodynediscriminator::step<Lanes<K>>(s, x, LaneAtan{});
}

// The lanes of a group walked together over a whole run: two pairs (fewer in
// a smaller group). A bar of one lane is a long chain of dependent
// operations (the period feeds the next bar's gain, and the arctangent, two
// divisions and the limits lie on the chain), so a lone pair leaves the
// processor waiting; two independent pairs fill that time, where four spill
// registers and lose it again. Every operation still works
// on 128-bit pairs, and a lane's bits do not depend on its companions.
template <std::size_t K>
inline constexpr std::size_t kWalk = K < 4 ? K : 4;

// Series `at` of G lanes at bar t, a pair per 128-bit vector.
template <std::size_t G>
inline Lanes<G> lanes_at(const std::array<const double*, G>& at, std::size_t t) {
  Lanes<G> v;
  if constexpr (G == 1) v.p[0] = v2d{at[0][t], 0.0};
  else for (std::size_t i = 0; i < G / 2; ++i) v.p[i] = v2d{at[2 * i][t], at[2 * i + 1][t]};
  return v;
}

// The groups of kWalk<K> lanes of one run, for the kernels built on the
// homodyne state: each group's states gathered into a S<G> (from lane j's
// state on), `walk(s, j, in, out)` over the run, and the states written back;
// in[g] is lane j + g's first input window, out[k][g] its line k. Each pass
// gathers its lanes into a state of its own rather than a lane_walk record:
// the rings keep one position for all their lanes, which a record paired
// value by value cannot carry, and the scalar states stay the engine's lane
// states.
template <template <std::size_t> class S, std::size_t Lines, std::size_t K, class State, class Walk>
void each_group(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, Walk&& walk) {
  constexpr std::size_t G = kWalk<K>;
  for (std::size_t j = 0; j < K; j += G) {
    std::array<const State*, G> group{};
    std::array<const double*, G> in{};
    std::array<std::array<double*, G>, Lines> out{};
    for (std::size_t g = 0; g < G; ++g) {
      group[g] = states[j + g];
      in[g] = inputs[j + g][0].data();
      for (std::size_t k = 0; k < Lines; ++k) out[k][g] = outputs[j + g][k].data();
    }
    S<G> s = S<G>::gather(group);
    walk(s, j, in, out);
    s.write_states(states.subspan(j, G));
  }
}

// One run of a homodyne lane group: dc_period of every bar into each lane's
// output window 0. The run length is lane 0's input window.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states) {
  const std::size_t bars = inputs[0][0].size();
  each_group<SimdState, 1>(inputs, outputs, states, [&]<std::size_t G>(SimdState<G>& s, std::size_t,
                                                                         const auto& in, const auto& out) {
    for (std::size_t t = 0; t < bars; ++t) {
      step(s, lanes_at<G>(in, t));
      for (std::size_t g = 0; g < G; ++g) out[0][g][t] = s.smooth_period[g];
    }
  });
}

}  // namespace orvik::indicators::simd_indicators::homodynediscriminator_simd
