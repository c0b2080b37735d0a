#pragma once
// The cyber cycle in lanes: K cybercycle::State values side by side, and the
// walk of a lane group over one run. Every lane runs cybercycle::step, the
// one-series full step itself, so its values and its rings (oldest to
// newest) are bit for bit those of the one-series calculation.
//
// The rings of all lanes move together, one index for all: gathering puts
// every lane's values oldest first from slot 0 with index 0 and takes the
// counts of the first lane (every gathered state is past its warm-up, its
// rings full), and scattering writes the slots back as they stand. A state
// that ran in lanes therefore continues exactly as the one-series state
// does, but its saved rings show the rotation reached since its last
// gathering (after a run of r bars, indexes r mod 4 and r mod 3), not the
// one-series positions.
//
// trendmode and ccfisher embed a cybercycle::State: their kernels gather it
// into a SimdState once per run (a pair of lanes, SimdState<2>, or <1> for a
// lone lane, walked over the whole run as `run` below does), advance it with
// SimdState::step and scatter it with write_states. The step must stay in a
// loop that holds the SimdState in a local variable (see detail::walk), so
// that its windows live in registers.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "ring_buffer/fixed_single_buffer/aged_window.hpp"
#include "ring_buffer/fixed_single_buffer/simd_buffer.hpp"

namespace orvik::indicators::simd_indicators::cybercycle_simd {

using State = indicators::cybercycle::State;
using Weights = indicators::cybercycle::Weights<double>;
using ring_buffer::fixed_single_buffer::aged_window::AgedWindow;
using ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer;
namespace aged_window = ring_buffer::fixed_single_buffer::aged_window;
namespace simd_buffer = ring_buffer::fixed_single_buffer::simd_buffer;

template <std::size_t K>
struct SimdState {
  // The rings as aged windows (the step's reads at fixed places), with the
  // shared counts and the bars stepped since the gathering, from which the
  // scatter places the slots where the rings' own pushes would have.
  AgedWindow<Lanes<K>, 4> price_buf;
  AgedWindow<Lanes<K>, 3> smooth_buf;
  Lanes<K> cycle_prev = Lanes<K>::zero();
  Lanes<K> cycle_prev2 = Lanes<K>::zero();
  std::uint64_t price_count = 0;
  std::uint64_t smooth_count = 0;
  std::uint64_t bars = 0;

  // Lane j from states[j]; entries past K are not read.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer cyber cycle states than lanes");
    std::array<const FixedRingBuffer<double, 4>*, K> prices;
    std::array<const FixedRingBuffer<double, 3>*, K> smooths;
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      prices[j] = &states[j]->price_buf;
      smooths[j] = &states[j]->smooth_buf;
      s.cycle_prev.set(j, states[j]->cycle_prev);
      s.cycle_prev2.set(j, states[j]->cycle_prev2);
    }
    const auto p = simd_buffer::from_f64_buffers<K, 4>(std::span<const FixedRingBuffer<double, 4>* const>(prices));
    const auto m = simd_buffer::from_f64_buffers<K, 3>(std::span<const FixedRingBuffer<double, 3>* const>(smooths));
    s.price_buf = aged_window::load(p);
    s.smooth_buf = aged_window::load(m);
    s.price_count = p.count;
    s.smooth_count = m.count;
    return s;
  }

  // Lane j into states[j] for every state given (at most K): the slots in
  // slot order with the shared index and count, no rotation back.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more cyber cycle states than lanes");
    FixedRingBuffer<Lanes<K>, 4> p{{}, 0, price_count};
    FixedRingBuffer<Lanes<K>, 3> m{{}, 0, smooth_count};
    aged_window::store(price_buf, p, bars);
    aged_window::store(smooth_buf, m, bars);
    for (std::size_t j = 0; j < states.size(); ++j) {
      State& s = *states[j];
      for (std::size_t k = 0; k < 4; ++k) s.price_buf.vals[k] = p.vals[k][j];
      for (std::size_t k = 0; k < 3; ++k) s.smooth_buf.vals[k] = m.vals[k][j];
      s.price_buf.index = p.index;
      s.price_buf.count = p.count;
      s.smooth_buf.index = m.index;
      s.smooth_buf.count = m.count;
      s.cycle_prev = cycle_prev[j];
      s.cycle_prev2 = cycle_prev2[j];
    }
  }

  // One bar of every lane: returns the cycles, `trigger` the cycles of the
  // bar before.
  [[gnu::always_inline]] Lanes<K> step(const Lanes<K>& x, const indicators::cybercycle::Weights<Lanes<K>>& w,
                                       Lanes<K>& trigger) {
    ++bars;
    return indicators::cybercycle::step(*this, x, w, trigger);
  }
};

using lane_pairs::pair;
using lane_pairs::put;

template <std::size_t G>
inline indicators::cybercycle::Weights<Lanes<G>> pair(const Weights& a, const Weights& b) {
  return {pair<G>(a.k0, b.k0), pair<G>(a.k1, b.k1), pair<G>(a.neg_k2, b.neg_k2)};
}

namespace detail {

// The bar loop of one pair, with the trigger line known at compile time.
// Flattened: every step, ring access and lane operation is inlined into the
// loop, so the pair's state stays in registers between bars.
template <std::size_t G, bool Trigger>
[[gnu::flatten]] void walk(SimdState<G>& state, const indicators::cybercycle::Weights<Lanes<G>>& weights,
                           const std::array<const double*, 2>& x, const std::array<std::array<double*, 2>, 2>& out,
                           std::size_t bars) {
  // Local copies: stores to the lines may alias anything behind a reference.
  SimdState<G> s = state;
  const indicators::cybercycle::Weights<Lanes<G>> w = weights;
  const double* const xa = x[0];
  const double* const xb = x[1];
  for (std::size_t t = 0; t < bars; ++t) {
    // The trigger is the cycle before the step; taken from the state, not
    // through the step's output, it is written straight from its register.
    if constexpr (Trigger) put<G>(s.cycle_prev, out[0][1], out[1][1], t);
    Lanes<G> trigger;
    put<G>(s.step(pair<G>(xa[t], xb[t]), w, trigger), out[0][0], out[1][0], t);
  }
  state = s;
}

}  // namespace detail

// One run of a lane group into the cycle line and, where selected, the
// trigger line, a pair of lanes at a time over the whole run: the pair's
// states are gathered once, stepped bar by bar, and scattered once. Lane j
// reads its own series, or lane 0's when `shared` (all option sets stand at
// the same bar of the one series); `weights_of(j)` gives lane j's weights.
template <std::size_t K, class WeightsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         bool shared, WeightsOf&& weights_of) {
  constexpr std::size_t G = std::min<std::size_t>(K, 2);
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "cyber cycle lane group without its cycle line");
  const std::size_t bars = outputs[0][0].size();
  // The selection is common to every lane of a call.
  const bool trigger = !outputs[0][1].empty();
  for (std::size_t j = 0; j < K; j += G) {
    const std::size_t b = j + G - 1;  // the pair's second lane (the first again for a lone lane)
    const std::array<State*, G> lanes = [&] {
      if constexpr (G == 1) return std::array<State*, 1>{states[j]};
      else return std::array<State*, 2>{states[j], states[b]};
    }();
    std::array<const State*, G> read;
    for (std::size_t g = 0; g < G; ++g) read[g] = lanes[g];
    SimdState<G> s = SimdState<G>::gather(read);
    const auto w = pair<G>(weights_of(j), weights_of(b));
    const std::array<const double*, 2> x = {(shared ? inputs[0] : inputs[j])[0].data(),
                                            (shared ? inputs[0] : inputs[b])[0].data()};
    const std::array<std::array<double*, 2>, 2> out = {{{outputs[j][0].data(), outputs[j][1].data()},
                                                        {outputs[b][0].data(), outputs[b][1].data()}}};
    if (trigger) detail::walk<G, true>(s, w, x, out, bars);
    else detail::walk<G, false>(s, w, x, out, bars);
    s.write_states(lanes);
  }
}

}  // namespace orvik::indicators::simd_indicators::cybercycle_simd
