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
// not finite has left it, as the one-series path does, and, by its own seed
// (msw::blocked_sums), where its watch says so at the bars where the
// one-series path's does (window_watch.hpp).
//
// Phases and sines are taken two bars of a lane pair at a time (a Quad,
// lane_math.hpp): on x86-64-v3 one 256-bit step for four values where pairs
// took two; the assets' window sums load two bars of the pair at once the
// same way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "indicators/missing_bars.hpp"
#include "indicators/msw.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::msw_simd {

// The lane record of the option sets' sliding transform (Lane below) over K
// lanes; over assets a lane keeps nothing from bar to bar.
template <class T>
struct Lane;
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

// msw::Bands in lanes.
template <class T>
struct Bands {
  T flat, zero;
};

// Four doubles from memory as a quad.
inline Quad quad_load(const double* p) {
#ifdef __AVX__
  Quad q;
  std::memcpy(&q.v, p, sizeof q.v);
  return q;
#else
  return Quad::load(p);
#endif
}

// A lane pair's bands bar by bar over a block, interleaved as the pair's
// values are: bar t of lane g at [2t + g] of each row, so that a bar is one
// pair's load and two bars a quad's. Where both lanes' bands are the same
// over the whole block (as on most blocks of moving prices) the rows are
// not written and every bar takes those.
struct BandRows {
  double* flat;
  double* zero;
};

// A block whose bands are the same at every bar of each lane: held in
// registers.
template <std::size_t G>
struct SameBands {
  Bands<Lanes<G>> pair;
  Bands<Quad> quads;
  Bands<Lanes<G>> at(std::size_t) const { return pair; }
  Bands<Quad> quad(std::size_t) const { return quads; }
};

// A block whose bands are read bar by bar from its rows.
template <std::size_t G>
struct RowBands {
  BandRows rows;
  // Bar k of the block.
  Bands<Lanes<G>> at(std::size_t k) const {
    return {Lanes<G>::load(rows.flat + 2 * k), Lanes<G>::load(rows.zero + 2 * k)};
  }
  // Bars k and k + 1.
  Bands<Quad> quad(std::size_t k) const { return {quad_load(rows.flat + 2 * k), quad_load(rows.zero + 2 * k)}; }
};

// The bands of bars t0 .. t0 + n − 1 of a pair's sources, handed to
// block(SameBands) or, written to `rows`, to block(RowBands): the kernel's
// loop over the block is compiled for each, so the common block reads no
// rows and tests nothing per bar.
template <std::size_t G, class Block>
void with_bands(std::array<msw::BandSource, G>& source, std::size_t t0, std::size_t n, const BandRows& rows,
                Block&& block) {
  std::array<std::optional<msw::Bands>, G> u;
  bool same = true;
  for (std::size_t g = 0; g < G; ++g) {
    u[g] = source[g].uniform(t0, n);
    same = same && u[g].has_value();
  }
  if (same) [[likely]] {
    const msw::Bands a = *u[0], b = *u[G - 1];
    const Bands<Lanes<G>> pair{Lanes<G>{{v2d{a.flat, b.flat}}}, Lanes<G>{{v2d{a.zero, b.zero}}}};
    block(SameBands<G>{pair, {quad_of<G>(pair.flat, pair.flat), quad_of<G>(pair.zero, pair.zero)}});
    return;
  }
  for (std::size_t g = 0; g < G; ++g) {
    double* const flat = rows.flat + g;
    double* const zero = rows.zero + g;
    const auto put = [&](std::size_t k, const msw::Bands& b) {
      flat[2 * k] = b.flat;
      zero[2 * k] = b.zero;
    };
    if (u[g]) {
      for (std::size_t k = 0; k < n; ++k) put(k, *u[g]);
    } else {
      source[g].each(t0, n, put);
    }
  }
  block(RowBands<G>{rows});
}

// Each lane's band source over its own series, its window before the run's
// first bar at inputs[j + g][0][0 .. P − 1].
template <std::size_t G, std::size_t K, class Period>
std::array<msw::BandSource, G> sources(road_train::LaneInputs<K> inputs, std::size_t j, Period&& period) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<msw::BandSource, G>{msw::BandSource(inputs[j + I][0].data(), period(j + I))...};
  }(std::make_index_sequence<G>{});
}

// Sine and lead sine of a phase in the lanes, each brought within [−1, 1]
// where the polynomial rounds past it, as on the one-series path.
template <class T>
inline std::array<T, 2> outputs(const T& phi) {
  using missing_bars::within;
  return {within(lane_sin(phi), -1.0, 1.0), within(lane_sin(phi + splat<T>(msw::kQuarterPi)), -1.0, 1.0)};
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

// One option set's running transform (msw::State as a lane record); its
// period and its sums' watch outside the fields, each lane's tracker its own.
template <class T>
struct Lane {
  T rp{}, ip{}, wr{}, wi{};
  auto fields() { return std::tie(rp, ip, wr, wi); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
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

// Lane by lane, msw::reopen of the pair's sums where they are not finite,
// with factor tables made at the first need (a lane that met a price that
// was not finite).
template <std::size_t G>
struct Reopen {
  std::array<std::uint64_t, G> period;
  std::array<msw::Twiddles, G> tables;

  // Lane g's factor tables.
  const msw::Twiddles& twiddles(std::size_t g) {
    if (tables[g].cos.empty()) tables[g] = msw::precompute_twiddles(period[g], 1.0 / static_cast<double>(period[g]));
    return tables[g];
  }

  // Bar t, whose window ends at newest[g] + t in lane g and whose bands are
  // `row` of `b`.
  template <class Block>
  void operator()(Lane<Lanes<G>>& s, const std::array<const double*, G>& newest, std::size_t t, const Block& b,
                  std::size_t row) {
    const Lanes<G> z = (s.rp - s.rp) + (s.ip - s.ip);  // 0 where both are finite
    if ((z == Lanes<G>::zero()).all()) [[likely]]
      return;
    const Bands<Lanes<G>> bands = b.at(row);
    for (std::size_t g = 0; g < G; ++g) {
      const msw::Twiddles& f = twiddles(g);
      msw::State one{s.rp[g], s.ip[g], s.wr[g], s.wi[g]};
      msw::reopen(one, newest[g] + t, period[g], {bands.flat[g], bands.zero[g]}, f.cos.data(), f.sin.data());
      s.rp.set(g, one.rp);
      s.ip.set(g, one.ip);
    }
  }
};

// Bars slid at a time: their rotations first (a short chain from bar to
// bar), then their phases and sines, which depend on nothing else and run
// side by side. A bar's phase and sines are a long chain of dependent
// operations (three divisions, two polynomials after each other), so a lane
// stepped bar by bar keeps the processor waiting; four bars at a time fill
// that wait, and more gained nothing.
inline constexpr std::size_t kSlideBars = 4;

// A lane pair's prices at bar t.
template <std::size_t G>
inline Lanes<G> pair_at(const std::array<const double*, G>& v, std::size_t t) {
  return Lanes<G>{{v2d{v[0][t], G == 2 ? v[G - 1][t] : 0.0}}};
}

// What the decisions read of a sliding lane: the magnitude of the price its
// window takes in (msw::magnitude, a NaN's 0), over its period.
struct Watched {
  static constexpr std::array<std::size_t, 1> reads{0};
  template <class T>
  static T magnitude(const std::array<const double*, 1>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return msw::magnitude(at[0][t]);
    else return msw::magnitude(T::load(at[0] + t));
  }
  static std::uint64_t span(const Lane<double>& s) { return s.period; }
};

// What `careful` hands back: the pair's record after its bars, and each
// bar's sums.
template <std::size_t G>
struct Careful {
  Lane<Lanes<G>> s;
  std::array<Lanes<G>, kSlideBars> rp, ip;
};

// Bars t .. t + count − 1 (count <= kSlideBars) of a lane pair one at a time,
// where some lane takes its window afresh after one of them (`fresh[k]`, bit
// g: lane g after bar t + k): each slid (and reopened) as slide_run slides
// it, and such a lane has its window summed afresh in place of the slide, by
// the lanes' seed (msw::blocked_sums). Out of line, the record in and out by
// value, so that slide_run keeps it in registers.
template <std::size_t G, class Block>
[[gnu::noinline, gnu::flatten]] Careful<G> careful(Lane<Lanes<G>> s, const std::array<unsigned, kSlideBars> fresh,
                                                const std::array<const double*, G> enter,
                                                const std::array<const double*, G> leave, std::size_t t,
                                                std::size_t count, Reopen<G>& reopen, const Block& bands,
                                                std::size_t row) {
  Careful<G> c;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t u = t + k;
    slide(s, pair_at<G>(enter, u), pair_at<G>(leave, u));
    for (std::size_t g = 0; g < G; ++g) {
      if (((fresh[k] >> g) & 1u) == 0) continue;
      // The bar's window: the `period` prices after the one that left.
      const double* const window = leave[g] + u + 1;
      const msw::Twiddles& f = reopen.twiddles(g);
      const msw::Sums sums = msw::blocked_sums(f.cos.data(), f.sin.data(), window, reopen.period[g]);
      s.rp.set(g, sums.re);
      s.ip.set(g, sums.im);
    }
    reopen(s, enter, u, bands, row + k);
    c.rp[k] = s.rp;
    c.ip[k] = s.ip;
  }
  c.s = s;
  return c;
}

// Rows b .. n − 1 of a band block (bars t0 + b on), fewer than a block's
// kSlideBars, one at a time through careful, each bar's lines from its sums;
// the record after them. Out of line, the record in and out by value: the
// few bars of a block's end, inlined into the passes, made their blocks 4 %
// dearer.
template <std::size_t G, class Decisions, class Block>
[[gnu::noinline]] Lane<Lanes<G>> tail_bars(Lane<Lanes<G>> s, Decisions& decisions,
                                                       const std::array<const double*, G> enter,
                                                       const std::array<const double*, G> leave,
                                                       const std::array<std::array<double*, G>, 2> out,
                                                       Reopen<G>& reopen, const Block& bands, std::size_t t0,
                                                       std::size_t b, std::size_t n) {
  using T = Lanes<G>;
  for (; b < n; ++b) {
    const std::size_t t = t0 + b;
    const Careful<G> c = careful<G>(s, {decisions.fresh(t)}, enter, leave, t, 1, reopen, bands, b);
    s = c.s;
    const Bands<T> band = bands.at(b);
    const std::array<T, 2> v = outputs(msw::phase<T>(s.rp, s.ip, band.flat, band.zero, LaneAtan{}));
    for (std::size_t g = 0; g < G; ++g) {
      out[0][g][t] = v[0][g];
      out[1][g][t] = v[1][g];
    }
  }
  return s;
}

// A lane pair's pass over a run of an option-set group (lanes j .. j + G − 1
// of it, their states at `states`): a block of msw::kBandBars bars at a
// time, the block's bands lane by lane, then its slides, phases and sines.
// Over G alone, not the group's K, and flattened here (fma_chain), not
// around the group: compiled once for every group size.
template <std::size_t G>
void pair_pass(const std::array<const double*, G> enter, const std::array<const double*, G> leave,
               const std::array<std::array<double*, G>, 2> out, Reopen<G>& reopen,
               std::array<msw::BandSource, G>& source, Lane<double>* const* states, std::size_t run) {
  using T = Lanes<G>;
  using msw::kBandBars;
  alignas(32) std::array<double, 2 * kBandBars> flat{}, zero{};
  const BandRows rows{flat.data(), zero.data()};
  const auto at = [&](const std::array<const double*, G>& v, std::size_t t) { return pair_at<G>(v, t); };
  Lane<T> s = lane_walk::gather<G, Lane>(states);
  std::array<std::array<const double*, 1>, G> taps;
  for (std::size_t g = 0; g < G; ++g) taps[g] = {enter[g]};
  lane_walk::Decided<Watched, G, 1, Lane<double>> decisions(taps, states, run);
  for (std::size_t t0 = 0; t0 < run; t0 += kBandBars) {
    const std::size_t n = std::min(kBandBars, run - t0);
    with_bands<G>(source, t0, n, rows, [&](const auto& bands) {
      std::size_t b = 0;
      for (; b + kSlideBars <= n; b += kSlideBars) {
        std::array<T, kSlideBars> rp, ip;
        if (decisions.plain(t0 + b, kSlideBars)) [[likely]] {
          for (std::size_t k = 0; k < kSlideBars; ++k) {
            const std::size_t t = t0 + b + k;
            slide(s, at(enter, t), at(leave, t));
            reopen(s, enter, t, bands, b + k);
            rp[k] = s.rp;
            ip[k] = s.ip;
          }
        } else {
          std::array<unsigned, kSlideBars> fresh;
          for (std::size_t k = 0; k < kSlideBars; ++k) fresh[k] = decisions.fresh(t0 + b + k);
          const Careful<G> c = careful<G>(s, fresh, enter, leave, t0 + b, kSlideBars, reopen, bands, b);
          s = c.s;
          rp = c.rp;
          ip = c.ip;
        }
        for (std::size_t q = 0; q < kSlideBars / 2; ++q)
          put_bars<G>(quad_outputs(quad_of<G>(rp[2 * q], rp[2 * q + 1]), quad_of<G>(ip[2 * q], ip[2 * q + 1]),
                                   bands.quad(b + 2 * q)),
                      out, t0 + b + 2 * q, 2);
      }
      s = tail_bars<G>(s, decisions, enter, leave, out, reopen, bands, t0, b, n);
    });
  }
  lane_walk::scatter<G, Lane>(s, states);
  decisions.keep(states);
}

// pair_pass for a lane pair of one period p <= kShort, every bar of which
// sums its window afresh: its sums are only those p fused steps from +0.0
// (blocked_sums' single chain), the window's prices carried from bar to bar
// by constant index, with no slide before them to be overwritten and no
// reopening after (a short window's reopened sums are the same chain over
// the same prices). Through careful went every bar a call, a slide, and
// the sums lane by lane, each set into the pair through memory. A block
// whose decisions do not take both windows afresh at each of its bars goes
// through careful as pair_pass has it. The sums are compiled per span, the
// phases and sines once.
template <std::size_t G>
void short_pass(const std::array<const double*, G> enter, const std::array<const double*, G> leave,
                const std::array<std::array<double*, G>, 2> out, Reopen<G>& reopen,
                std::array<msw::BandSource, G>& source, Lane<double>* const* states, std::size_t run) {
  using T = Lanes<G>;
  using msw::kBandBars;
  using window_watch::kShort;
  alignas(32) std::array<double, 2 * kBandBars> flat{}, zero{};
  const BandRows rows{flat.data(), zero.data()};
  Lane<T> s = lane_walk::gather<G, Lane>(states);
  std::array<std::array<const double*, 1>, G> taps;
  for (std::size_t g = 0; g < G; ++g) taps[g] = {enter[g]};
  lane_walk::Decided<Watched, G, 1, Lane<double>> decisions(taps, states, run);
  constexpr unsigned kBoth = (1u << G) - 1;
  const std::size_t p = reopen.period[0];
  const msw::Twiddles& f = reopen.twiddles(0);
  std::array<T, kShort> cw, sw, window;
  for (std::size_t j = 0; j < p; ++j) {
    cw[j] = T::splat(f.cos[j]);
    sw[j] = T::splat(f.sin[j]);
  }
  // Bar t's window but its newest price, oldest first: leave[t + 1 ..].
  const auto load_window = [&](std::size_t t) {
    for (std::size_t j = 0; j + 1 < p; ++j) window[j] = pair_at<G>(leave, t + 1 + j);
  };
  // The sums of bars t .. t + kSlideBars − 1 from the window carried in,
  // each bar's newest price entering; the window moves on after each.
  const auto block_sums = [&](auto span, std::size_t t, std::array<T, kSlideBars>& rp,
                              std::array<T, kSlideBars>& ip) __attribute__((always_inline)) {
    constexpr std::size_t P = decltype(span)::value;
    for (std::size_t k = 0; k < kSlideBars; ++k) {
      window[P - 1] = pair_at<G>(enter, t + k);
      T re = T::zero(), im = T::zero();
      window_watch::each_index<P>([&](auto j) __attribute__((always_inline)) {
        re = fused(cw[j], window[j], re);
        im = fused(sw[j], window[j], im);
      });
      window_watch::each_index<P - 1>([&](auto j) __attribute__((always_inline)) { window[j] = window[j + 1]; });
      rp[k] = re;
      ip[k] = im;
    }
  };
  for (std::size_t t0 = 0; t0 < run; t0 += kBandBars) {
    const std::size_t n = std::min(kBandBars, run - t0);
    with_bands<G>(source, t0, n, rows, [&](const auto& bands) {
      std::size_t b = 0;
      load_window(t0);
      for (; b + kSlideBars <= n; b += kSlideBars) {
        std::array<T, kSlideBars> rp, ip;
        std::array<unsigned, kSlideBars> fresh;
        unsigned all = kBoth;
        for (std::size_t k = 0; k < kSlideBars; ++k) {
          fresh[k] = decisions.fresh(t0 + b + k);
          all &= fresh[k];
        }
        if (all == kBoth) [[likely]] {
          static_assert(kShort == 3);
          if (p == 1) block_sums(std::integral_constant<std::size_t, 1>{}, t0 + b, rp, ip);
          else if (p == 2) block_sums(std::integral_constant<std::size_t, 2>{}, t0 + b, rp, ip);
          else block_sums(std::integral_constant<std::size_t, 3>{}, t0 + b, rp, ip);
          s.rp = rp[kSlideBars - 1];
          s.ip = ip[kSlideBars - 1];
        } else {
          const Careful<G> c = careful<G>(s, fresh, enter, leave, t0 + b, kSlideBars, reopen, bands, b);
          s = c.s;
          rp = c.rp;
          ip = c.ip;
          load_window(t0 + b + kSlideBars);
        }
        for (std::size_t q = 0; q < kSlideBars / 2; ++q)
          put_bars<G>(quad_outputs(quad_of<G>(rp[2 * q], rp[2 * q + 1]), quad_of<G>(ip[2 * q], ip[2 * q + 1]),
                                   bands.quad(b + 2 * q)),
                      out, t0 + b + 2 * q, 2);
      }
      s = tail_bars<G>(s, decisions, enter, leave, out, reopen, bands, t0, b, n);
    });
  }
  lane_walk::scatter<G, Lane>(s, states);
  decisions.keep(states);
}

// One run of an option-set group; lane j's input window holds period(j)
// prices before the run. A pass takes a lane pair over the whole run.
template <std::size_t K, class Period>
void slide_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> lines,
               road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  constexpr std::size_t G = std::min<std::size_t>(K, lane_walk::kPass);
  const std::size_t run = lane_walk::run_of<K>(lines);
  for (std::size_t j = 0; j < K; j += G) {
    std::array<const double*, G> enter, leave;
    std::array<std::array<double*, G>, 2> out;
    Reopen<G> reopen;
    for (std::size_t g = 0; g < G; ++g) {
      reopen.period[g] = period(j + g);
      leave[g] = inputs[j + g][0].data();
      enter[g] = leave[g] + reopen.period[g];
      out[0][g] = lines[j + g][0].data();
      out[1][g] = lines[j + g][1].data();
    }
    std::array<msw::BandSource, G> source = sources<G>(inputs, j, period);
    const std::uint64_t p = reopen.period[0];
    if (reopen.period[G - 1] == p && p <= window_watch::kShort)
      fma_chain::flattened_call<&short_pass<G>>(enter, leave, out, reopen, source, states.data() + j, run);
    else fma_chain::flattened_call<&pair_pass<G>>(enter, leave, out, reopen, source, states.data() + j, run);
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
template <std::size_t G, class Block>
inline void window_bars(const Lanes<G>* x, const Block& bands, std::size_t row, std::size_t first,
                        std::size_t count, const msw::Twiddles& t, const std::array<std::array<double*, G>, 2>& out) {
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
    v[q] = quad_outputs(rp[q], ip[q], bands.quad(row + 2 * q));
  for (std::size_t q = 0; q < Q && 2 * q < count; ++q) put_bars<G>(v[q], out, first + 2 * q, count - 2 * q);
}

// A lane pair's pass over a run of an asset group (window_run, below), its
// prices a and b (the same for a lane alone), each w long, interleaved into
// x. Over G alone, not the group's K, and flattened here (fma_chain):
// compiled once for every group size.
template <std::size_t G>
void window_pair(const double* a, const double* b, std::size_t w, std::vector<Lanes<G>>& x,
                 const std::array<std::array<double*, G>, 2> out, std::array<msw::BandSource, G>& source,
                 const msw::Twiddles& t) {
  const std::size_t run = w - t.cos.size();
  // A block's bands, padded for the last quads' idle bars.
  using msw::kBandBars;
  alignas(32) std::array<double, 2 * (kBandBars + kBarsTogether)> flat{}, zero{};
  const BandRows rows{flat.data(), zero.data()};
  for (std::size_t i = 0; i < w; ++i) x[i] = Lanes<G>{{v2d{a[i], G == 2 ? b[i] : 0.0}}};
  // Bar n's window is prices n + 1 .. n + P of each lane.
  for (std::size_t t0 = 0; t0 < run; t0 += kBandBars) {
    const std::size_t n = std::min(kBandBars, run - t0);
    with_bands<G>(source, t0, n, rows, [&](const auto& bands) {
      for (std::size_t b0 = 0; b0 < n; b0 += kBarsTogether)
        window_bars<G>(x.data(), bands, b0, t0 + b0, std::min(kBarsTogether, n - b0), t, out);
    });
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
  // Padded for the last quads' idle bars.
  std::vector<Lanes<G>> x(w + kBarsTogether - 1, Lanes<G>::zero());
  for (std::size_t j = 0; j < K; j += G) {
    std::array<std::array<double*, G>, 2> out;
    for (std::size_t g = 0; g < G; ++g)
      for (std::size_t k = 0; k < 2; ++k) out[k][g] = lines[j + g][k].data();
    std::array<msw::BandSource, G> source = sources<G>(inputs, j, [&](std::size_t) { return p; });
    fma_chain::flattened_call<&window_pair<G>>(inputs[j][0].data(), inputs[j + G - 1][0].data(), w, x, out, source,
                                               t);
  }
}

}  // namespace orvik::indicators::simd_indicators::msw_simd
