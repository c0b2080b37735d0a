#pragma once
// K trendline states side by side, and the trendline lane kernel: the
// homodyne lane state beside the trendline's three doubles per lane, advanced
// by instantaneoustrendline::step over the lane type with lane_atan. Every
// lane's results are bit for bit the one-series step run with lane_atan;
// against the one-series path (the C library's atan) they can differ in the
// last bits.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/instantaneoustrendline.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"
#include "numeric/lane_math.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::instantaneoustrendline_simd {

using State = indicators::instantaneoustrendline::State;

template <std::size_t K>
struct SimdState {
  homodynediscriminator_simd::SimdState<K> hd;
  Lanes<K> it_prev = Lanes<K>::zero();
  Lanes<K> it_prev2 = Lanes<K>::zero();
  Lanes<K> alpha = Lanes<K>::zero();

  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() == K, "trendline lane group of another size");
    std::array<const homodynediscriminator_simd::State*, K> hds{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      hds[j] = &states[j]->hd;
      s.it_prev.set(j, states[j]->it_prev);
      s.it_prev2.set(j, states[j]->it_prev2);
      s.alpha.set(j, states[j]->alpha);
    }
    s.hd = homodynediscriminator_simd::SimdState<K>::gather(hds);
    return s;
  }

  // Lane j into states[j]; at most K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more trendline states than lanes");
    std::array<homodynediscriminator_simd::State*, K> hds{};
    for (std::size_t j = 0; j < states.size(); ++j) {
      hds[j] = &states[j]->hd;
      states[j]->it_prev = it_prev[j];
      states[j]->it_prev2 = it_prev2[j];
      states[j]->alpha = alpha[j];
    }
    hd.write_states(std::span(hds).first(states.size()));
  }
};

// Which optional lines a call writes, fixed for all lanes and runs.
struct Selection {
  bool any = false;
  bool trigger = false;
  bool dc_period = false;
  bool alpha = false;
};

// One run of a trendline lane group: the four lines of every bar into each
// lane's windows (trendline, trigger, dc_period, alpha; an unselected one is
// not touched). The run length is lane 0's input window.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const Selection& sel) {
  const std::size_t bars = inputs[0][0].size();
  const auto walk = [&]<std::size_t G>(SimdState<G>& s, std::size_t, const auto& in, const auto& out) {
    for (std::size_t t = 0; t < bars; ++t) {
      const auto v = indicators::instantaneoustrendline::step<Lanes<G>>(
          s, homodynediscriminator_simd::lanes_at<G>(in, t), LaneAtan{});
      for (std::size_t g = 0; g < G; ++g) out[0][g][t] = v.trendline[g];
      if (sel.any) {
        for (std::size_t g = 0; g < G; ++g) {
          if (sel.trigger) out[1][g][t] = v.trigger[g];
          if (sel.dc_period) out[2][g][t] = v.dc_period[g];
          if (sel.alpha) out[3][g][t] = v.alpha[g];
        }
      }
    }
  };
  homodynediscriminator_simd::each_group<SimdState, 4>(inputs, outputs, states, walk);
}

}  // namespace orvik::indicators::simd_indicators::instantaneoustrendline_simd
