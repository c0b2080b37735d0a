#pragma once
// The adxr lanes: each lane's ADX record (adx_simd::Lane) with its ring of
// the last p − 1 ADX values, walked a pair of lanes at a time
// (ring_pass.hpp) by the one-series step and rating, so every lane's values
// and state, ring positions included, are bit for bit those of the
// one-series calculation.
#include <array>
#include <cstddef>

#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/adx_simd.hpp"
#include "indicators/simd_indicators/directional_bars.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adxr_simd {

using State = indicators::adxr::State;

// The lane record of both batch forms is the ADX record over K lanes; each
// lane's ring of ADX values stays in its own state, laid out straight for a
// run (ring_pass::Rings).
namespace assets {
template <std::size_t K>
using SimdState = adx_simd::SimdState<K>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = adx_simd::SimdState<K>;
}  // namespace options

// A pass's ADX records as one record over its number type, and back.
template <std::size_t G>
adx_simd::Lane<ring_pass::Pass<G>> gather(std::array<adx_simd::Lane<double>, G>& lanes) {
  if constexpr (G == 1) {
    return lanes[0];
  } else {
    const std::array<adx_simd::Lane<double>*, 2> at{&lanes[0], &lanes[1]};
    return lane_walk::gather<2, adx_simd::Lane>(at.data());
  }
}
template <std::size_t G>
void scatter(adx_simd::Lane<ring_pass::Pass<G>>& r, std::array<adx_simd::Lane<double>, G>& lanes) {
  if constexpr (G == 1) {
    lanes[0] = r;
  } else {
    const std::array<adx_simd::Lane<double>*, 2> at{&lanes[0], &lanes[1]};
    lane_walk::scatter<2, adx_simd::Lane>(r, at.data());
  }
}

// One run of a lane group: lines [adxr, adx, dx, atr, tr], lane j carried by
// the factor pair factors(j). Over option sets (Shared) each bar's true range
// and kept moves are taken once for the group (directional_bars.hpp) and the
// lanes only smooth them in.
template <std::size_t K, bool Shared, class Factors>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         Factors&& factors) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  // Over option sets the whole run's shared bars: the ring pass walks the run in one go.
  directional_bars::Bars bars(Shared ? run : 0, true);
  directional_bars::Previous last;
  if constexpr (Shared) {
    const indicators::di::State& d = states[0]->adx_state.dx_state;
    last = bars.fill(inputs[0], 0, run, {d.di_state.prev_high, d.di_state.prev_low, d.atr_state.prev_close});
  }
  ring_pass::Scratch scratch;
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    std::array<adx_simd::Lane<double>, G> lanes;
    for (std::size_t g = 0; g < G; ++g) lanes[g] = adx_simd::lane(states[j + g]->adx_state, factors(j + g));
    ring_pass::Rings<G> rings([&](std::size_t g) -> indicators::adxr::Ring& { return states[j + g]->buffer; }, run,
                              scratch);
    ring_pass::Lines<G, 5> lines;
    for (std::size_t k = 0; k < 5; ++k) lines[k] = ring_pass::line<G>(outputs, j, k);
    // The ring takes the bar's ADX; the rating pairs it with the one p − 1
    // bars back.
    const auto rate = [](const indicators::adx::Bar<T>& b, const T& old) -> ring_pass::Out<T, 5> {
      return {b.adx, {indicators::adxr::rating(old, b.adx), b.adx, b.dx, b.atr, b.tr}};
    };
    auto r = gather<G>(lanes);
    if constexpr (Shared) {
      const ring_pass::Taps<G, 3> taps{ring_pass::shared<G>(bars.tr()), ring_pass::shared<G>(bars.up()),
                                       ring_pass::shared<G>(bars.down())};
      fma_chain::flattened([&] {
        r = rings.walk(r, taps, lines, [rate](auto& s, const std::array<T, 3>& x, const T& old) {
          return rate(s.smooth(x[0], x[1], x[2], s.t, s.m1), old);
        });
      });
    } else {
      const ring_pass::Taps<G, 3> taps{ring_pass::tap<G>(inputs, j, 0), ring_pass::tap<G>(inputs, j, 1),
                                       ring_pass::tap<G>(inputs, j, 2)};
      fma_chain::flattened([&] {
        r = rings.walk(r, taps, lines, [rate](auto& s, const std::array<T, 3>& x, const T& old) {
          return rate(s.step(x[0], x[1], x[2], s.t, s.m1), old);
        });
      });
    }
    scatter<G>(r, lanes);
    for (std::size_t g = 0; g < G; ++g) states[j + g]->adx_state = adx_simd::state(lanes[g]);
  });
  if constexpr (Shared) {
    for (State* s : states) {
      indicators::di::State& d = s->adx_state.dx_state;
      d.di_state.prev_high = last.high;
      d.di_state.prev_low = last.low;
      d.atr_state.prev_close = last.close;
    }
  }
}

}  // namespace orvik::indicators::simd_indicators::adxr_simd
