#pragma once
// K supersmoother::State values side by side, and the lane run of the super
// smoother. Every lane runs supersmoother::step, the one-series step itself,
// so its values and final state are bit for bit those of the one-series
// calculation.
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/fma_target.hpp"
#include "indicators/simd_indicators/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/supersmoother.hpp"

namespace orvik::indicators::simd_indicators::supersmoother_simd {

using State = indicators::supersmoother::State;

template <std::size_t K>
struct SimdState {
  Lanes<K> y1 = Lanes<K>::zero();
  Lanes<K> y2 = Lanes<K>::zero();
  Lanes<K> prev_real = Lanes<K>::zero();

  // Lane j from states[j]; entries past K are not read.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer super-smoother states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.y1.set(j, states[j]->y1);
      s.y2.set(j, states[j]->y2);
      s.prev_real.set(j, states[j]->prev_real);
    }
    return s;
  }

  // Lane j into states[j] for every state given (at most K).
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more super-smoother states than lanes");
    for (std::size_t j = 0; j < states.size(); ++j) *states[j] = {y1[j], y2[j], prev_real[j]};
  }

  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& c2, const Lanes<K>& c3, const Lanes<K>& h) {
    return indicators::supersmoother::step(y1, y2, prev_real, x, c2, c3, h);
  }
};

// One run of a lane group over lane 0's output window, pair by pair; h is
// each lane's c1 × 0.5.
// Compiled into whichever fma_target clone runs it.
template <std::size_t K, lane_pairs::Input In>
void run_pairs(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
               road_train::LaneStates<State, K> states, const Lanes<K>& c2, const Lanes<K>& c3, const Lanes<K>& h) {
  constexpr std::size_t G = lane_pairs::kPass<K>;
  const std::size_t bars = outputs[0][0].size();
  for (std::size_t pair = 0; pair < Lanes<K>::P; ++pair) {
    const std::span<State* const> lanes = states.subspan(G * pair, G);
    SimdState<G> s = SimdState<G>::gather(lanes);
    const Lanes<G> pc2 = lane_pairs::pair_of<G>(c2, pair), pc3 = lane_pairs::pair_of<G>(c3, pair),
                   ph = lane_pairs::pair_of<G>(h, pair);
    const lane_pairs::Pass<G, 1, In> io(inputs, outputs, G * pair);
    for (std::size_t t = 0; t < bars; ++t) io.store(0, t, s.step(io.load(t), pc2, pc3, ph));
    s.write_states(lanes);
  }
}

// The run, on the FMA instructions where the processor has them.
template <std::size_t K, lane_pairs::Input In>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const Lanes<K>& c2, const Lanes<K>& c3, const Lanes<K>& h) {
  fma_target::dispatch([&] { run_pairs<K, In>(inputs, outputs, states, c2, c3, h); });
}

}  // namespace orvik::indicators::simd_indicators::supersmoother_simd
