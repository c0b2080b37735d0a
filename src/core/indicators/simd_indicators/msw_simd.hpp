#pragma once
// The sine wave's lane kernels. Both call no C library trigonometry per bar:
// the phase takes lane_atan and the outputs lane_sin, the lead as the sine
// of the phase plus π/4 (the one-series path takes the C library's atan and
// one sine-cosine, the lead as a fused combination of the two).
//
// Over option sets every lane slides its transform as the one-series path
// does, but with the real part fused twice, fma(wr, rp, fma(−wi, ip, d)),
// where the one-series path rounds (−ip)·wi first and adds the difference
// last. Over assets (one period) a lane keeps nothing: every bar sums its
// window afresh from +0.0, P fused steps in slot order per part, so no
// rounding is carried from bar to bar. Either way a lane's values differ
// from the one-series values in the last bits, and where |rp| lies within
// rounding of 0.001, or rp within rounding of 0, the two can take different
// sides of the phase rule. Every lane's values are the same bits whatever
// its group, its partner or how its bars are cut into runs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "indicators/msw.hpp"
#include "indicators/simd_indicators/lane_math.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::msw_simd {

// Sine and lead sine of a phase in the lanes.
template <class T>
inline std::array<T, 2> outputs(const T& phi) {
  return {lane_sin(phi), lane_sin(phi + splat<T>(msw::kQuarterPi))};
}

// ---- over option sets: a sliding transform per lane -----------------------

// One option set's running transform (msw::State as a lane record).
template <class T>
struct Lane {
  T rp{}, ip{}, wr{}, wi{};
  auto fields() { return std::tie(rp, ip, wr, wi); }
};

// One bar's rotation: the price difference, the real part fused twice.
template <class T>
inline void slide(Lane<T>& s, const T& entering, const T& leaving) {
  const T d = entering - leaving;
  const T rp = fused(s.wr, s.rp, fused(-s.wi, s.ip, d));
  s.ip = fused(s.wr, s.ip, s.rp * s.wi);  // the real part before this bar
  s.rp = rp;
}

// One bar: the rotation, the phase and the two sines.
template <class T>
inline std::array<T, 2> slide_step(Lane<T>& s, const T& entering, const T& leaving) {
  slide(s, entering, leaving);
  return outputs(msw::phase<T>(s.rp, s.ip, LaneAtan{}));
}

// Bars slid at a time: their rotations first (a short chain from bar to
// bar), then their phases and sines, which depend on nothing else and run
// side by side. A bar's phase and sines are a chain of some 150 cycles (three
// divisions, two polynomials after each other); stepped bar by bar through
// lane_walk the 16 option lanes took 0.84 of 16 one-series calls, four bars
// at a time 0.7 (x86-64-v3; eight were no faster).
inline constexpr std::size_t kSlideBars = 4;

// One run of an option-set group; lane j's input window holds period(j)
// prices before the run. A pass takes a lane pair over the whole run.
template <std::size_t K, class Period>
void slide_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> lines,
               road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  constexpr std::size_t G = std::min<std::size_t>(K, lane_walk::kPass);
  using T = Lanes<G>;
  const std::size_t run = lane_walk::run_of<K>(lines);
  for (std::size_t j = 0; j < K; j += G) {
    std::array<const double*, G> enter, leave;
    std::array<std::array<double*, G>, 2> out;
    for (std::size_t g = 0; g < G; ++g) {
      leave[g] = inputs[j + g][0].data();
      enter[g] = leave[g] + period(j + g);
      out[0][g] = lines[j + g][0].data();
      out[1][g] = lines[j + g][1].data();
    }
    const auto at = [&](const std::array<const double*, G>& v, std::size_t t) {
      return T{{v2d{v[0][t], G == 2 ? v[G - 1][t] : 0.0}}};
    };
    Lane<T> s = lane_walk::gather<G, Lane>(states.data() + j);
    std::size_t t = 0;
    for (; t + kSlideBars <= run; t += kSlideBars) {
      std::array<T, kSlideBars> rp, ip;
      for (std::size_t b = 0; b < kSlideBars; ++b) {
        slide(s, at(enter, t + b), at(leave, t + b));
        rp[b] = s.rp;
        ip[b] = s.ip;
      }
#pragma GCC unroll 4
      for (std::size_t b = 0; b < kSlideBars; ++b) {
        const std::array<T, 2> v = outputs(msw::phase<T>(rp[b], ip[b], LaneAtan{}));
        for (std::size_t g = 0; g < G; ++g) {
          out[0][g][t + b] = v[0][g];
          out[1][g][t + b] = v[1][g];
        }
      }
    }
    for (; t < run; ++t) {
      const std::array<T, 2> v = slide_step(s, at(enter, t), at(leave, t));
      for (std::size_t g = 0; g < G; ++g) {
        out[0][g][t] = v[0][g];
        out[1][g][t] = v[1][g];
      }
    }
    lane_walk::scatter<G, Lane>(s, states.data() + j);
  }
}

// ---- over assets: every bar's window summed afresh --------------------------

// The assets' lane state: nothing survives a bar.
struct Nothing {};

// Bars summed side by side: independent chains of P fused steps each, which
// the processor overlaps where one chain would wait on every step.
inline constexpr std::size_t kBarsTogether = 4;

// `count` bars from bar `first` of a pair of lanes whose prices `x` hold the
// pair's window interleaved (x[t] = bar t of both lanes), the window of bar
// n being x[n + 1 .. n + P]; writes cell n of each lane's two lines.
template <std::size_t G, std::size_t B>
inline void window_bars(const Lanes<G>* x, std::size_t first, const msw::Twiddles& t,
                        const std::array<std::array<double*, G>, 2>& out) {
  using T = Lanes<G>;
  const std::size_t p = t.cos.size();
  std::array<T, B> rp, ip;
  rp.fill(T::zero());
  ip.fill(T::zero());
  const Lanes<G>* at = x + first + 1;
  for (std::size_t i = 0; i < p; ++i) {
    const T c = T::splat(t.cos[i]), s = T::splat(t.sin[i]);
#pragma GCC unroll 4
    for (std::size_t b = 0; b < B; ++b) {
      rp[b] = fused(c, at[b + i], rp[b]);
      ip[b] = fused(s, at[b + i], ip[b]);
    }
  }
#pragma GCC unroll 4
  for (std::size_t b = 0; b < B; ++b) {
    const std::array<T, 2> v = outputs(msw::phase<T>(rp[b], ip[b], LaneAtan{}));
    for (std::size_t g = 0; g < G; ++g) {
      out[0][g][first + b] = v[0][g];
      out[1][g][first + b] = v[1][g];
    }
  }
}

// One run of an asset group under one period: every lane's window holds the
// P prices before the run (the first of them never read) and the run's own.
// A lane pair's prices are interleaved once per run, so that each step of a
// bar's sum is one load.
template <std::size_t K>
void window_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> lines, const msw::Twiddles& t) {
  constexpr std::size_t G = std::min<std::size_t>(K, lane_walk::kPass);
  const std::size_t p = t.cos.size();
  const std::size_t w = inputs[0][0].size();
  if (w <= p) return;
  const std::size_t run = w - p;
  std::vector<Lanes<G>> x(w);
  for (std::size_t j = 0; j < K; j += G) {
    std::array<std::array<double*, G>, 2> out;
    for (std::size_t g = 0; g < G; ++g)
      for (std::size_t k = 0; k < 2; ++k) out[k][g] = lines[j + g][k].data();
    const double* a = inputs[j][0].data();
    const double* b = inputs[j + G - 1][0].data();
    for (std::size_t i = 0; i < w; ++i) x[i] = Lanes<G>{{v2d{a[i], G == 2 ? b[i] : 0.0}}};
    std::size_t n = 0;
    for (; n + kBarsTogether <= run; n += kBarsTogether) window_bars<G, kBarsTogether>(x.data(), n, t, out);
    for (; n < run; ++n) window_bars<G, 1>(x.data(), n, t, out);
  }
}

}  // namespace orvik::indicators::simd_indicators::msw_simd
