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
//
// What the phase rule needs of a window besides its sums (its bands, the
// zero band +inf where all its prices are the same) comes from msw::Watch,
// lane by lane over each lane's own series, so it is exact and the same on
// every path; a sliding lane sums its window afresh where a price that was
// not finite has left it, as the one-series path does.
//
// Phases and sines are taken two bars of a lane pair at a time (a Quad,
// lane_math.hpp): on x86-64-v3 one 256-bit step for four values where pairs
// took two, measured at 16 lanes from 0.61–0.77 of 16 one-series calls to
// about 0.5 over assets and from 0.62–0.70 to about 0.48 over option sets;
// the assets' window sums load two bars of the pair at once the same way.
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

// msw::Bands in lanes.
template <class T>
struct Bands {
  T flat, zero;
};

// The bands of two bars of a lane pair side by side, as quad_of.
template <std::size_t G>
inline Bands<Quad> bands_quad(const Bands<Lanes<G>>& a, const Bands<Lanes<G>>& b) {
  return {quad_of<G>(a.flat, b.flat), quad_of<G>(a.zero, b.zero)};
}

// Sine and lead sine of a phase in the lanes.
template <class T>
inline std::array<T, 2> outputs(const T& phi) {
  return {lane_sin(phi), lane_sin(phi + splat<T>(msw::kQuarterPi))};
}

// The sine and lead sine of two bars of a lane pair (a quad): at once in a
// 256-bit quad; else a bar after the other, whose chains two pairs at once
// would spill.
inline std::array<Quad, 2> quad_outputs(const Quad& rp, const Quad& ip, const Bands<Quad>& b) {
#ifdef __AVX__
  return outputs(msw::phase<Quad>(rp, ip, b.flat, b.zero, LaneAtan{}));
#else
  std::array<Quad, 2> v;
  for (std::size_t h = 0; h < 2; ++h) {
    const std::array<Lanes<2>, 2> o =
        outputs(msw::phase<Lanes<2>>({{rp.p[h]}}, {{ip.p[h]}}, {{b.flat.p[h]}}, {{b.zero.p[h]}}, LaneAtan{}));
    v[0].p[h] = o[0].p[0];
    v[1].p[h] = o[1].p[0];
  }
  return v;
#endif
}

// Bars b and b + 1 of a quad's lines (the first `count` of them) to cells b
// and b + 1 of each lane's two lines.
template <std::size_t G>
inline void put_bars(const std::array<Quad, 2>& v, const std::array<std::array<double*, G>, 2>& out, std::size_t b,
                     std::size_t count) {
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t h = 0; h < 2 && h < count; ++h)
      for (std::size_t g = 0; g < G; ++g) out[k][g][b + h] = v[k][2 * h + g];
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

// One bar: the rotation, the phase and the two sines; `b` holds each lane's
// bands of the bar's window.
template <class T>
inline std::array<T, 2> slide_step(Lane<T>& s, const T& entering, const T& leaving, const Bands<T>& b) {
  slide(s, entering, leaving);
  return outputs(msw::phase<T>(s.rp, s.ip, b.flat, b.zero, LaneAtan{}));
}

// The watches of a pass's lanes (each over its own series and period), and
// the reopening of a lane's sums: msw::reopen lane by lane, with factor
// tables made at the first need (a lane that met a price that was not finite).
template <std::size_t G>
struct Watches {
  std::array<msw::Watch, G> w;
  std::array<std::uint64_t, G> period;
  std::array<msw::Twiddles, G> tables;

  // The bands of the bar whose newest prices are newest[g].
  Bands<Lanes<G>> push(const std::array<const double*, G>& newest) {
    std::array<msw::Bands, 2> b{};
    for (std::size_t g = 0; g < G; ++g) {
      w[g].push(newest[g]);
      b[g] = w[g].bands();
    }
    return {Lanes<G>{{v2d{b[0].flat, b[1].flat}}}, Lanes<G>{{v2d{b[0].zero, b[1].zero}}}};
  }

  void reopen(Lane<Lanes<G>>& s, const std::array<const double*, G>& newest) {
    const Lanes<G> z = (s.rp - s.rp) + (s.ip - s.ip);  // 0 where both are finite
    if ((z == Lanes<G>::zero()).all()) [[likely]]
      return;
    for (std::size_t g = 0; g < G; ++g) {
      if (tables[g].cos.empty()) tables[g] = msw::precompute_twiddles(period[g], 1.0 / static_cast<double>(period[g]));
      msw::State one{s.rp[g], s.ip[g], s.wr[g], s.wi[g]};
      msw::reopen(one, newest[g], period[g], w[g], tables[g].cos.data(), tables[g].sin.data());
      s.rp.set(g, one.rp);
      s.ip.set(g, one.ip);
    }
  }
};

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
    const auto newest = [&](std::size_t t) {
      std::array<const double*, G> n;
      for (std::size_t g = 0; g < G; ++g) n[g] = enter[g] + t;
      return n;
    };
    Watches<G> watch;
    for (std::size_t g = 0; g < G; ++g) {
      watch.period[g] = period(j + g);
      watch.w[g] = msw::Watch::over(leave[g], watch.period[g]);
    }
    Lane<T> s = lane_walk::gather<G, Lane>(states.data() + j);
    std::size_t t = 0;
    for (; t + kSlideBars <= run; t += kSlideBars) {
      std::array<T, kSlideBars> rp, ip;
      std::array<Bands<T>, kSlideBars> bands;
      for (std::size_t b = 0; b < kSlideBars; ++b) {
        bands[b] = watch.push(newest(t + b));
        slide(s, at(enter, t + b), at(leave, t + b));
        watch.reopen(s, newest(t + b));
        rp[b] = s.rp;
        ip[b] = s.ip;
      }
      for (std::size_t q = 0; q < kSlideBars / 2; ++q)
        put_bars<G>(quad_outputs(quad_of<G>(rp[2 * q], rp[2 * q + 1]), quad_of<G>(ip[2 * q], ip[2 * q + 1]),
                                 bands_quad<G>(bands[2 * q], bands[2 * q + 1])),
                    out, t + 2 * q, 2);
    }
    for (; t < run; ++t) {
      const Bands<T> b = watch.push(newest(t));
      slide(s, at(enter, t), at(leave, t));
      watch.reopen(s, newest(t));
      const std::array<T, 2> v = outputs(msw::phase<T>(s.rp, s.ip, b.flat, b.zero, LaneAtan{}));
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

// Bars summed side by side: two quads per part, each two bars of the pair,
// independent chains of P fused steps that the processor overlaps where one
// chain would wait on every step.
inline constexpr std::size_t kBarsTogether = 4;

// Bars first .. first + count − 1 (count at most kBarsTogether) of a pair of
// lanes whose prices `x` hold the pair's window interleaved (x[t] = bar t of
// both lanes, padded past the end), the window of bar n being
// x[n + 1 .. n + P]; writes cell n of each lane's two lines. Each step of a
// quad's sum is one load of two bars' prices.
template <std::size_t G>
inline void window_bars(const Lanes<G>* x, const Bands<Lanes<G>>* bands, std::size_t first, std::size_t count,
                        const msw::Twiddles& t, const std::array<std::array<double*, G>, 2>& out) {
  constexpr std::size_t Q = kBarsTogether / 2;
  const std::size_t p = t.cos.size();
  std::array<Quad, Q> rp, ip;
  rp.fill(Quad::splat(0.0));
  ip.fill(Quad::splat(0.0));
  const Lanes<G>* at = x + first + 1;
  for (std::size_t i = 0; i < p; ++i) {
    const Quad c = Quad::splat(t.cos[i]), s = Quad::splat(t.sin[i]);
#pragma GCC unroll 2
    for (std::size_t q = 0; q < Q; ++q) {
      const Quad v = quad_of<G>(at[i + 2 * q], at[i + 2 * q + 1]);
      rp[q] = fused(c, v, rp[q]);
      ip[q] = fused(s, v, ip[q]);
    }
  }
  // Every quad's chain, idle bars included, so that they overlap.
  std::array<std::array<Quad, 2>, Q> v;
#pragma GCC unroll 2
  for (std::size_t q = 0; q < Q; ++q)
    v[q] = quad_outputs(rp[q], ip[q], bands_quad<G>(bands[first + 2 * q], bands[first + 2 * q + 1]));
  for (std::size_t q = 0; q < Q && 2 * q < count; ++q) put_bars<G>(v[q], out, first + 2 * q, count - 2 * q);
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
  // Padded for the last quads' idle bars.
  std::vector<Lanes<G>> x(w + kBarsTogether - 1, Lanes<G>::zero());
  std::vector<Bands<Lanes<G>>> bands(run + kBarsTogether - 1, {Lanes<G>::zero(), Lanes<G>::zero()});
  for (std::size_t j = 0; j < K; j += G) {
    std::array<std::array<double*, G>, 2> out;
    for (std::size_t g = 0; g < G; ++g)
      for (std::size_t k = 0; k < 2; ++k) out[k][g] = lines[j + g][k].data();
    const double* a = inputs[j][0].data();
    const double* b = inputs[j + G - 1][0].data();
    for (std::size_t i = 0; i < w; ++i) x[i] = Lanes<G>{{v2d{a[i], G == 2 ? b[i] : 0.0}}};
    // Bar n's window is prices n + 1 .. n + P of each lane.
    msw::Watch wa = msw::Watch::over(a, p), wb = G == 2 ? msw::Watch::over(b, p) : msw::Watch{};
    for (std::size_t n = 0; n < run; ++n) {
      wa.push(a + p + n);
      msw::Bands bb{};
      if constexpr (G == 2) {
        wb.push(b + p + n);
        bb = wb.bands();
      }
      const msw::Bands ba = wa.bands();
      bands[n] = {Lanes<G>{{v2d{ba.flat, bb.flat}}}, Lanes<G>{{v2d{ba.zero, bb.zero}}}};
    }
    for (std::size_t n = 0; n < run; n += kBarsTogether)
      window_bars<G>(x.data(), bands.data(), n, std::min(kBarsTogether, run - n), t, out);
  }
}

}  // namespace orvik::indicators::simd_indicators::msw_simd
