#pragma once
// K roofingfilter::State values side by side (a super-smoother and a
// high-pass lane state, lane j of both from the j-th roofing state), and the
// lane run of the roofing filter. Every lane runs roofingfilter::step, the
// one-series step itself, so its values and final state are bit for bit
// those of the one-series calculation. The Hilbert transform gathers and
// scatters its embedded roofing states through SimdState.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/highpass_simd.hpp"
#include "indicators/simd_indicators/fma_target.hpp"
#include "indicators/simd_indicators/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::roofingfilter_simd {

using State = indicators::roofingfilter::State;

template <std::size_t K>
struct SimdState {
  supersmoother_simd::SimdState<K> ss_state;
  highpass_simd::SimdState<K> hp_state;

  // Lane j of both stages from states[j]; entries past K are not read.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer roofing states than lanes");
    std::array<supersmoother_simd::State*, K> ss;
    std::array<highpass_simd::State*, K> hp;
    for (std::size_t j = 0; j < K; ++j) {
      ss[j] = &states[j]->ss_state;
      hp[j] = &states[j]->hp_state;
    }
    return {supersmoother_simd::SimdState<K>::gather(ss), highpass_simd::SimdState<K>::gather(hp)};
  }

  // Lane j of both stages into states[j] for every state given (at most K).
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more roofing states than lanes");
    std::array<supersmoother_simd::State*, K> ss;
    std::array<highpass_simd::State*, K> hp;
    for (std::size_t j = 0; j < states.size(); ++j) {
      ss[j] = &states[j]->ss_state;
      hp[j] = &states[j]->hp_state;
    }
    ss_state.write_states(std::span(ss).first(states.size()));
    hp_state.write_states(std::span(hp).first(states.size()));
  }

  // One bar of every lane: returns the roofing values, `hp_value` the high-pass values.
  Lanes<K> step(const Lanes<K>& x, const indicators::roofingfilter::Coefficients<Lanes<K>>& c, Lanes<K>& hp_value) {
    return indicators::roofingfilter::step(ss_state, hp_state, x, c, hp_value);
  }
};

// Pair `pair` of every coefficient.
template <std::size_t G, std::size_t K>
indicators::roofingfilter::Coefficients<Lanes<G>> pair_of(
    const indicators::roofingfilter::Coefficients<Lanes<K>>& c, std::size_t pair) {
  using lane_pairs::pair_of;
  return {pair_of<G>(c.c2, pair), pair_of<G>(c.c3, pair), pair_of<G>(c.h, pair), pair_of<G>(c.a1, pair),
          pair_of<G>(c.g, pair)};
}

// One run of a lane group over lane 0's roofing window, pair by pair: line 0
// takes the roofing values and, when `with_highpass` is set, line 1 the
// high-pass values.
// Compiled into whichever fma_target clone runs it.
template <std::size_t K, lane_pairs::Input In>
void run_pairs(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
               road_train::LaneStates<State, K> states,
               const indicators::roofingfilter::Coefficients<Lanes<K>>& c, bool with_highpass) {
  constexpr std::size_t G = lane_pairs::kPass<K>;
  const std::size_t bars = outputs[0][0].size();
  for (std::size_t pair = 0; pair < Lanes<K>::P; ++pair) {
    const std::span<State* const> lanes = states.subspan(G * pair, G);
    SimdState<G> s = SimdState<G>::gather(lanes);
    const auto pc = pair_of<G>(c, pair);
    const lane_pairs::Pass<G, 2, In> io(inputs, outputs, G * pair);
    Lanes<G> hp;
    if (with_highpass) {
      for (std::size_t t = 0; t < bars; ++t) {
        io.store(0, t, s.step(io.load(t), pc, hp));
        io.store(1, t, hp);
      }
    } else {
      for (std::size_t t = 0; t < bars; ++t) io.store(0, t, s.step(io.load(t), pc, hp));
    }
    s.write_states(lanes);
  }
}

// The run, on the FMA instructions where the processor has them.
template <std::size_t K, lane_pairs::Input In>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const indicators::roofingfilter::Coefficients<Lanes<K>>& c,
         bool with_highpass) {
  fma_target::dispatch([&] { run_pairs<K, In>(inputs, outputs, states, c, with_highpass); });
}

}  // namespace orvik::indicators::simd_indicators::roofingfilter_simd
