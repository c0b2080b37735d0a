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
// loop that holds the SimdState in a local variable (as cycle_walk::walk
// does), so that its windows live in registers.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/cycle_walk.hpp"
#include "numeric/fma_chain.hpp"
#include "numeric/lane_pairs.hpp"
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

// Lanes a and b of a pair from two doubles, for the kernels that embed the
// cycle and walk their pairs themselves (trendmode).
using lane_pairs::pair;

// The feedback half of a lane, for option sets over one series: its two
// cycle values and its weights (a cycle_walk record).
template <class T>
struct Feedback {
  T cycle_prev{};
  T cycle_prev2{};
  T k0{};
  T k1{};
  T neg_k2{};
  auto fields() { return std::tie(cycle_prev, cycle_prev2, k0, k1, neg_k2); }
};

namespace detail {

// Whether every lane's rings hold lane 0's bits: option sets over one series
// are seeded alike (the warm-up does not depend on α) and push the same
// prices, so their rings agree unless a saved state was altered.
template <std::size_t K>
bool same_rings(road_train::LaneStates<State, K> states) {
  const auto same = [](const auto& a, const auto& b) {
    return std::memcmp(a.vals.data(), b.vals.data(), sizeof(a.vals)) == 0 && a.index == b.index && a.count == b.count;
  };
  for (std::size_t j = 1; j < K; ++j)
    if (!same(states[j]->price_buf, states[0]->price_buf) || !same(states[j]->smooth_buf, states[0]->smooth_buf))
      return false;
  return true;
}

// A run of option sets whose rings agree: the smoothing and its second
// difference once per bar, then the feedback of G lanes at a time over them.
template <std::size_t K, class WeightsOf>
void run_shared(const double* x, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
                WeightsOf&& weights_of) {
  constexpr std::size_t G = cycle_walk::width<K>;
  constexpr std::size_t kBlock = 512;  // differences kept on the stack
  const std::size_t bars = outputs[0][0].size();
  std::array<Feedback<double>, K> lanes;
  std::array<Feedback<double>*, K> at;
  for (std::size_t j = 0; j < K; ++j) {
    const Weights w = weights_of(j);
    lanes[j] = {states[j]->cycle_prev, states[j]->cycle_prev2, w.k0, w.k1, w.neg_k2};
    at[j] = &lanes[j];
  }
  SimdState<1> rings = SimdState<1>::gather(std::array<const State*, 1>{states[0]});
  // The differences of the whole run, then each group's pass over them: a
  // pass streams few lines.
  std::array<double, kBlock> small;
  std::unique_ptr<double[]> large;
  double* const d = bars <= kBlock ? small.data() : (large = std::make_unique_for_overwrite<double[]>(bars)).get();
  for (std::size_t t = 0; t < bars; ++t) d[t] = indicators::cybercycle::difference(rings, Lanes<1>::splat(x[t]))[0];
  rings.bars = bars;
  std::array<const double*, G> in;
  in.fill(d);
  for (std::size_t j = 0; j < K; j += G) {
    auto f = cycle_walk::walk<G, 2>(cycle_walk::gather<G, Feedback>(at.data() + j), in,
                                    cycle_walk::lines_of<G, 2>(outputs, j), bars, [](auto& r, const auto& diff) {
                                      using T = std::remove_cvref_t<decltype(diff)>;
                                      T trigger;
                                      const T c = indicators::cybercycle::cycle(
                                          r, diff, indicators::cybercycle::Weights<T>{r.k0, r.k1, r.neg_k2}, trigger);
                                      return std::array{c, trigger};
                                    });
    cycle_walk::scatter<G, Feedback>(f, at.data() + j);
  }
  for (std::size_t j = 0; j < K; ++j) {
    rings.write_states(std::array<State*, 1>{states[j]});
    states[j]->cycle_prev = lanes[j].cycle_prev;
    states[j]->cycle_prev2 = lanes[j].cycle_prev2;
  }
}

}  // namespace detail

// One run of a lane group into the cycle line and, where selected, the
// trigger line, G lanes at a time over the whole run (cycle_walk): the
// states are gathered once, stepped bar by bar, and scattered once. Lane j
// reads its own series, or lane 0's when `shared` (all option sets stand at
// the same bar of the one series); `weights_of(j)` gives lane j's weights.
template <std::size_t K, class WeightsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         bool shared, WeightsOf&& weights_of) {
  constexpr std::size_t G = cycle_walk::width<K, 2>;
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "cyber cycle lane group without its cycle line");
  if (shared && detail::same_rings(states))
    return fma_chain::flattened([&] { detail::run_shared(inputs[0][0].data(), outputs, states, weights_of); });
  cycle_walk::pairs_or_each(
      [&] {
        for (std::size_t j = 0; j < K; j += G) {
          std::array<State*, G> lanes;
          std::array<const State*, G> read;
          for (std::size_t g = 0; g < G; ++g) read[g] = lanes[g] = states[j + g];
          const indicators::cybercycle::Weights<Lanes<G>> w = {
              cycle_walk::lanes_of<G>(j, [&](std::size_t i) { return weights_of(i).k0; }),
              cycle_walk::lanes_of<G>(j, [&](std::size_t i) { return weights_of(i).k1; }),
              cycle_walk::lanes_of<G>(j, [&](std::size_t i) { return weights_of(i).neg_k2; })};
          // The trigger is the cycle of the bar before: the step's own output.
          SimdState<G> s = cycle_walk::walk<G, 2>(
              SimdState<G>::gather(read), cycle_walk::series_of<G>(inputs, j, shared),
              cycle_walk::lines_of<G, 2>(outputs, j), outputs[0][0].size(), [=](SimdState<G>& r, const Lanes<G>& x) {
                Lanes<G> trigger;
                const Lanes<G> cycle = r.step(x, w, trigger);
                return std::array{cycle, trigger};
              });
          s.write_states(lanes);
        }
      },
      [&] {
        // Five calls into the maths library a bar, each spilling a pair's
        // state: lane by lane on the one-series loop is faster. The rings are
        // then laid out as the pairs leave them.
        const std::size_t bars = outputs[0][0].size();
        for (std::size_t j = 0; j < K; ++j) {
          State& s = *states[j];
          s.run((shared ? inputs[0] : inputs[j])[0], weights_of(j), outputs[j][0], outputs[j][1]);
          FixedRingBuffer<double, 4> prices{{}, 0, s.price_buf.count};
          FixedRingBuffer<double, 3> smooths{{}, 0, s.smooth_buf.count};
          aged_window::store(aged_window::load(s.price_buf), prices, bars);
          aged_window::store(aged_window::load(s.smooth_buf), smooths, bars);
          s.price_buf = prices;
          s.smooth_buf = smooths;
        }
      });
}

}  // namespace orvik::indicators::simd_indicators::cybercycle_simd
