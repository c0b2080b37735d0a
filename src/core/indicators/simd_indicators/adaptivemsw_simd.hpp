#pragma once
// K adaptive sine wave states side by side, and their lane kernel. Only the
// homodyne step runs in lanes (its windows have fixed sizes), with lane_atan
// for the period's arctangent; the rest of a bar depends on each lane's own
// dominant cycle (its window length, window and table row), so it runs lane
// by lane with the one-series steps, the C library's atan and sine-cosine
// included, and that part gains nothing from the lanes. A lane therefore
// differs from the one-series path only where lane_atan differs from atan in
// the last bits: the period, the smoothed period and what follows from them;
// such a difference changes the window outright only where sp + 0.5 lies
// within it of a whole number.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/adaptivemsw.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adaptivemsw_simd {

using State = indicators::adaptivemsw::State;
using PriceBuffer = indicators::adaptivemsw::PriceBuffer;

template <std::size_t K>
struct SimdState {
  // Each lane keeps its own window: the lanes fill it at different times and
  // read windows of their own lengths.
  std::array<PriceBuffer, K> price_bufs;
  homodynediscriminator_simd::SimdState<K> hd;

  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() == K, "adaptive sine wave lane group of another size");
    std::array<const homodynediscriminator_simd::State*, K> hds{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.price_bufs[j] = states[j]->price_buf;
      hds[j] = &states[j]->hd;
    }
    s.hd = homodynediscriminator_simd::SimdState<K>::gather(hds);
    return s;
  }

  // Lane j into states[j]; at most K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more adaptive sine wave states than lanes");
    std::array<homodynediscriminator_simd::State*, K> hds{};
    for (std::size_t j = 0; j < states.size(); ++j) {
      states[j]->price_buf = price_bufs[j];
      hds[j] = &states[j]->hd;
    }
    hd.write_states(std::span(hds).first(states.size()));
  }
};

// One run of a lane group: sine, lead_sine and (when `dc_period`) dc_period
// of every bar into each lane's windows, the leads before their bounds
// (bound_leads). The run length is lane 0's input window. The homodyne lanes
// are walked in the homodyne kernel's groups.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, bool dc_period) {
  const std::size_t bars = inputs[0][0].size();
  const msw::TwiddleTable& cos = msw::MSW_COS_TWIDDLES();
  const msw::TwiddleTable& sin = msw::MSW_SIN_TWIDDLES();
  const auto walk = [&]<std::size_t G>(SimdState<G>& s, std::size_t, const auto& in, const auto& out) {
    for (std::size_t t = 0; t < bars; ++t) {
      homodynediscriminator_simd::step(s.hd, homodynediscriminator_simd::lanes_at<G>(in, t));
      // adaptivemsw::sine_wave a stage at a time over the lanes, so that the
      // lanes' sums, and then their calls, follow each other independently
      // where each lane's chain waited on its own.
      std::array<double, G> phi;
      for (std::size_t g = 0; g < G; ++g) {
        PriceBuffer& buf = s.price_bufs[g];
        buf.push(in[g][t]);
        const std::size_t w = indicators::adaptivemsw::window_length(
            s.hd.smooth_period[g], std::min<std::uint64_t>(buf.count, PriceBuffer::capacity));
        const std::size_t row = w - msw::kShortestCycle;
        const double* window = buf.view.data() + (buf.count - w);
        const msw::Sums m = msw::blocked_sums(cos[row].data(), sin[row].data(), window, w);
        const msw::Bands bands = msw::bands_of(window, w);
        phi[g] = msw::phase<double>(m.re, m.im, bands.flat, bands.zero, indicators::homodynediscriminator::LibmAtan{}) +
                 (s.hd.smooth_period[g] - s.hd.smooth_period[g]);
      }
      for (std::size_t g = 0; g < G; ++g) {
        const msw::Bar b = msw::outputs(phi[g]);
        out[0][g][t] = b.sine;
        out[1][g][t] = b.lead;
        if (dc_period) out[2][g][t] = s.hd.smooth_period[g];
      }
    }
  };
  homodynediscriminator_simd::each_group<SimdState, 3>(inputs, outputs, states, walk);
}

// The leads of a run that `run` wrote, bounded as on the one-series path
// (msw::bound).
template <std::size_t K>
void bound_leads(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs) {
  const std::size_t bars = inputs[0][0].size();
  for (std::size_t j = 0; j < K; ++j) msw::bound(outputs[j][1].data(), bars);
}

}  // namespace orvik::indicators::simd_indicators::adaptivemsw_simd
