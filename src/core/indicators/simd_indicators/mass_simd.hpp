#pragma once
// The mass index lanes. A lane's state (its ring of ratios, its running sum
// and both averages) is advanced in place pass by pass (ring_pass.hpp) with
// the one-series step (mass::step), so every lane's values and state, ring
// positions included, are bit for bit those of the one-series calculation.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "indicators/mass.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"

namespace orvik::indicators::simd_indicators::mass_simd {

using indicators::mass::State;
using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// Over assets: every lane reads its own bars.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, const mass::Multipliers& w) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const auto high = ring_pass::series<G>(inputs, j, 0), low = ring_pass::series<G>(inputs, j, 1);
    const auto out = ring_pass::line<G>(outputs, j, 0);
    const T w_new = splat<T>(w.first), w_old = splat<T>(w.second);
    T ema = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->ema; });
    T signal = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->ema_signal; });
    T sum = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->sum; });
    {
      ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; });
      for (std::size_t t = 0; t < run; ++t) {
        rings.push(mass::step(ema, signal, sum, mass::range(high[t], low[t]), rings.oldest(), w_new, w_old));
        out.put(t, sum);
      }
    }
    for (std::size_t g = 0; g < G; ++g) {
      states[j + g]->ema = ring_pass::lane<G>(ema, g);
      states[j + g]->ema_signal = ring_pass::lane<G>(signal, g);
      states[j + g]->sum = ring_pass::lane<G>(sum, g);
    }
  });
}

namespace detail {

inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Do all lanes carry the same averages? They do unless a bar between two
// lanes' starts had a range at or below the machine epsilon (or NaN), which
// the later lane's warm-up took unfloored while the earlier lane floored it.
template <std::size_t K>
bool averages_shared(road_train::LaneStates<State, K> states) {
  for (std::size_t l = 1; l < K; ++l)
    if (!same_bits(states[l]->ema, states[0]->ema) || !same_bits(states[l]->ema_signal, states[0]->ema_signal))
      return false;
  return true;
}

}  // namespace detail

// Over option sets: the lanes stand at the same bar of one series, so each
// bar's range is taken once for the group. The averages do not depend on the
// period, so where every lane carries the same averages (the rule) the
// ratios are formed once for the group too, and each lane only moves its own
// sum through its own ring of `period` ratios; otherwise every lane runs its
// own averages. Either way each lane is bit for bit its one-series
// calculation.
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<State, K> states, const mass::Multipliers& w) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const double* high = inputs[0][0].data();
  const double* low = inputs[0][1].data();
  const auto [w_new, w_old] = w;
  std::vector<double> values(run);  // each bar's range, then, where shared, its ratio
  for (std::size_t t = 0; t < run; ++t) values[t] = mass::range(high[t], low[t]);

  if (detail::averages_shared<K>(states)) {
    double ema = states[0]->ema, signal = states[0]->ema_signal;
    for (std::size_t t = 0; t < run; ++t) values[t] = mass::ratio(ema, signal, values[t], w_new, w_old);
    ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
      using T = ring_pass::Pass<G>;
      const auto out = ring_pass::line<G>(outputs, j, 0);
      T sum = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->sum; });
      {
        ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; });
        for (std::size_t t = 0; t < run; ++t) {
          const T x = splat<T>(values[t]);
          mass::accumulate(sum, x, rings.oldest());
          rings.push(x);
          out.put(t, sum);
        }
      }
      for (std::size_t g = 0; g < G; ++g) states[j + g]->sum = ring_pass::lane<G>(sum, g);
    });
    for (std::size_t l = 0; l < K; ++l) {
      states[l]->ema = ema;
      states[l]->ema_signal = signal;
    }
    return;
  }

  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const auto out = ring_pass::line<G>(outputs, j, 0);
    const T wn = splat<T>(w_new), wo = splat<T>(w_old);
    T ema = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->ema; });
    T signal = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->ema_signal; });
    T sum = ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->sum; });
    {
      ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; });
      for (std::size_t t = 0; t < run; ++t) {
        rings.push(mass::step(ema, signal, sum, splat<T>(values[t]), rings.oldest(), wn, wo));
        out.put(t, sum);
      }
    }
    for (std::size_t g = 0; g < G; ++g) {
      states[j + g]->ema = ring_pass::lane<G>(ema, g);
      states[j + g]->ema_signal = ring_pass::lane<G>(signal, g);
      states[j + g]->sum = ring_pass::lane<G>(sum, g);
    }
  });
}

}  // namespace orvik::indicators::simd_indicators::mass_simd
