#pragma once
// K MAMA states side by side, and the MAMA lane kernel: the homodyne lane
// state beside MAMA's four doubles per lane, advanced by mama::step over the
// lane type with lane_atan, for the period inside the homodyne step and for
// the phase. Every lane's results are bit for bit the one-series step run
// with lane_atan (the two forms of the limit on alpha give the same double
// for every valid pair); against the one-series path (the C library's atan)
// they can differ in the last bits.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fault.hpp"
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"
#include "numeric/lane_math.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::mama_simd {

using State = indicators::mama::State;

template <std::size_t K>
struct SimdState {
  homodynediscriminator_simd::SimdState<K> hd;
  Lanes<K> prev_phase = Lanes<K>::zero();
  Lanes<K> mama = Lanes<K>::zero();
  Lanes<K> fama = Lanes<K>::zero();
  Lanes<K> alpha = Lanes<K>::zero();

  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() == K, "MAMA lane group of another size");
    std::array<const homodynediscriminator_simd::State*, K> hds{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      hds[j] = &states[j]->hd;
      s.prev_phase.set(j, states[j]->prev_phase);
      s.mama.set(j, states[j]->mama);
      s.fama.set(j, states[j]->fama);
      s.alpha.set(j, states[j]->alpha);
    }
    s.hd = homodynediscriminator_simd::SimdState<K>::gather(hds);
    return s;
  }

  // Lane j into states[j]; at most K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more MAMA states than lanes");
    std::array<homodynediscriminator_simd::State*, K> hds{};
    for (std::size_t j = 0; j < states.size(); ++j) {
      hds[j] = &states[j]->hd;
      states[j]->prev_phase = prev_phase[j];
      states[j]->mama = mama[j];
      states[j]->fama = fama[j];
      states[j]->alpha = alpha[j];
    }
    hd.write_states(std::span(hds).first(states.size()));
  }
};

// Which optional lines a call writes, fixed for all lanes and runs.
struct Selection {
  bool optional_requested = false;
  bool dc_period_requested = false;
  bool alpha_requested = false;
};

// Where a lane group reads its bars: each lane its own series (assets), or
// lane 0's series for every lane (option sets, one load per bar).
enum class Bars { PerLane, Shared };

// One run of a MAMA lane group: mama, fama, dc_period and alpha of every bar
// into each lane's windows (an unselected optional line is not touched).
// `limits(j)` gives lane j's (fast, slow). The run length is the reference
// line's window, which the engine cuts to the run in both forms. The lanes
// are walked as the homodyne kernel walks them (two pairs together), since
// MAMA adds a second arctangent and a division to the same long chain.
template <std::size_t K, Bars kBars, class Limits>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const Limits& limits, const Selection& sel) {
  const std::size_t bars = outputs[0][0].size();
  const double* shared = inputs[0][0].data();
  const auto walk = [&]<std::size_t G>(SimdState<G>& s, std::size_t j, const auto& in, const auto& out) {
    Lanes<G> fast = Lanes<G>::zero(), slow = Lanes<G>::zero();
    for (std::size_t g = 0; g < G; ++g) {
      const std::pair<double, double> l = limits(j + g);
      fast.set(g, l.first);
      slow.set(g, l.second);
    }
    for (std::size_t t = 0; t < bars; ++t) {
      Lanes<G> x;
      if constexpr (kBars == Bars::Shared) x = Lanes<G>::splat(shared[t]);
      else x = homodynediscriminator_simd::lanes_at<G>(in, t);
      const auto v = indicators::mama::step<Lanes<G>>(s, x, fast, slow, LaneAtan{});
      for (std::size_t g = 0; g < G; ++g) {
        out[0][g][t] = v.mama[g];
        out[1][g][t] = v.fama[g];
      }
      if (sel.optional_requested) {
        for (std::size_t g = 0; g < G; ++g) {
          if (sel.dc_period_requested) out[2][g][t] = v.dc_period[g];
          if (sel.alpha_requested) out[3][g][t] = v.alpha[g];
        }
      }
    }
  };
  homodynediscriminator_simd::each_group<SimdState, 4>(inputs, outputs, states, walk);
}

}  // namespace orvik::indicators::simd_indicators::mama_simd
