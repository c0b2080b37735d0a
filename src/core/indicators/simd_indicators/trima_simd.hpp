#pragma once
// The running sums of K triangular windows side by side, lane k holding the
// `indicators::trima::State` of the k-th lane of a group, and the run of a
// lane group over them. Gathered once before a run and scattered once after
// it; never saved. Every lane goes through the core's step templates, so its
// values are bit for bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <span>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/trima.hpp"

namespace orvik::indicators::simd_indicators::trima_simd {

namespace core = indicators::trima;

template <std::size_t K>
struct SimdState {
  Lanes<K> weight_sum;
  Lanes<K> lead_sum;
  Lanes<K> trail_sum;

  // Lane k from the k-th state; at least K of them.
  static SimdState make(std::span<core::State* const> states) {
    using window_lanes::gather_field;
    return {gather_field<&core::State::weight_sum, K>(states), gather_field<&core::State::lead_sum, K>(states),
            gather_field<&core::State::trail_sum, K>(states)};
  }

  // Lane k into the k-th state; at least K of them.
  void write_states(std::span<core::State* const> states) const {
    using window_lanes::scatter_field;
    scatter_field<&core::State::weight_sum>(weight_sum, states);
    scatter_field<&core::State::lead_sum>(lead_sum, states);
    scatter_field<&core::State::trail_sum>(trail_sum, states);
  }
};

// Advances the K lanes of a group over `bars` bars. Lane k reads its own
// window windows[k] (p - 1 values before the run, then one per bar) with its
// own weights, and writes out[k]. A group may mix periods below 3, whose step
// restarts the sums, with longer ones: then both steps run and each lane keeps
// its own, the short lanes' other streams pointing at their newest value so
// that nothing outside their windows is read.
template <std::size_t K>
void advance(std::span<core::State* const> states, const std::array<const double*, K>& windows,
             const std::array<const core::Weights*, K>& weights, const std::array<double*, K>& out,
             std::size_t bars) {
  window_lanes::Streams<K, 4> in{};
  Lanes<K> f = Lanes<K>::zero(), is_long = Lanes<K>::zero(), is_two = Lanes<K>::zero();
  bool any_long = false, any_short = false;
  for (std::size_t k = 0; k < K; ++k) {
    const core::Weights& w = *weights[k];
    const double* x = windows[k];
    const double* y = x + (w.period - 1);
    const bool long_lane = w.period >= 3;
    in[0][k] = y;
    in[1][k] = long_lane ? x + w.lead_start : y;
    in[2][k] = long_lane ? x + w.trail_len : y;
    in[3][k] = long_lane ? x : y;
    f.set(k, w.multiplier);
    is_long.set(k, long_lane ? 1.0 : 0.0);
    is_two.set(k, w.period == 2 ? 1.0 : 0.0);
    (long_lane ? any_long : any_short) = true;
  }
  const Mask<K> long_mask = is_long == Lanes<K>::splat(1.0);
  const Mask<K> two_mask = is_two == Lanes<K>::splat(1.0);

  SimdState<K> s = SimdState<K>::make(states);
  if (!any_short) {
    window_lanes::run(in, out, bars, [&](const std::array<Lanes<K>, 4>& x) {
      return core::step(s, x[0], x[1], x[2], x[3], f);
    });
  } else if (!any_long) {
    window_lanes::run(in, out, bars, [&](const std::array<Lanes<K>, 4>& x) {
      return core::short_step(s, x[0], f, two_mask);
    });
  } else {
    window_lanes::run(in, out, bars, [&](const std::array<Lanes<K>, 4>& x) {
      SimdState<K> a = s, b = s;
      const Lanes<K> full = core::step(a, x[0], x[1], x[2], x[3], f);
      const Lanes<K> restart = core::short_step(b, x[0], f, two_mask);
      s.weight_sum = select(long_mask, a.weight_sum, b.weight_sum);
      s.lead_sum = select(long_mask, a.lead_sum, b.lead_sum);
      s.trail_sum = select(long_mask, a.trail_sum, b.trail_sum);
      return select(long_mask, full, restart);
    });
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::trima_simd
