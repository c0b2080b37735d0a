#pragma once
// Chaikin money flow of several assets in lanes, a pair of lanes per pass as
// the line of ad_simd. A pass gathers its lanes' rings (all of the one period
// p) oldest first into two windows of p lane vectors that share one
// position, runs the one-series step lane-wise, and scatters the windows
// back. Each lane's sums are taken afresh where the one-series sums are
// (window_watch::run, a window a lane, each watching its pairs as the
// one-series call does), from its window oldest first as the one-series
// step takes them; as there, the plain quotient (a window left without a
// traded bar has its sums taken afresh, both exactly 0, and reads NaN),
// that NaN the option lanes' (chaikinmf::value over whether the window
// holds a traded bar, looked up where a lane reads NaN). Every lane rounds
// as the one-series step, so outputs, sums and saved rings are bit for bit
// those of the one-series call (a NaN's sign apart).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fault.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/pair_windows.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets {

using lane_walk::kPass;
using State = chaikinmf::IndicatorState;

// What a pass of a pair of lanes (T Lanes<2>, or Lanes<1>) carries from bar
// to bar, by value (in registers): the sums.
template <class T>
struct Carried {
  T mfv, volume;
};

// What a pass of a group of K lanes carries.
template <std::size_t K>
using SimdState = Carried<Lanes<K>>;

// A bar's quotients `value`, where a lane reads NaN, those over whether
// each lane's window holds a traded bar (its volumes: cells p + t − k of the
// block's rows, bar t of the block bar `at` of the run): a lane whose window
// holds none reads the option lanes' NaN. Out of line, and a function rather
// than a closure, which a walk never calls: inlined the lookup would crowd
// the loop's registers. The quotients come in formed: their division again
// cost such a bar more than the lookup. A window of at most kLooked bars has
// its volumes looked at, both lanes at once, without a branch: on bars
// without a trade such a window reads NaN at a bar in four or more, where
// the lookup's branches on the ages, bar after bar, cost more than the bar.
inline constexpr std::uint64_t kLooked = 16;
template <std::size_t G>
[[gnu::noinline]] Lanes<G> traded_value(Lanes<G> value, std::array<window_age::Asked, G>& asked,
                                        const Lanes<G>* volume, std::uint64_t p, std::int64_t at, std::size_t t) {
  numeric::Mask<G> traded;
  if (p <= kLooked) {
    const Lanes<G> zero = Lanes<G>::zero();
    traded = volume[p + t] != zero;
    for (std::uint64_t k = 1; k < p; ++k) traded = traded | (volume[p + t - k] != zero);
  } else {
    // Only the lanes that read NaN: a window without a traded bar has sums
    // of exactly 0 (or NaN), so a lane that reads a number trades.
    traded = value == value;
    for (unsigned nan = numeric::lane_bits(!traded); nan != 0; nan &= nan - 1) {
      const auto j = static_cast<std::size_t>(std::countr_zero(nan));
      if (asked[j].holds(at, p, [&](std::uint64_t k) { return volume[p + t - k].p[0][j] != 0.0; }))
        traded.p[0][j] = -1;
    }
    if constexpr (G == 1) traded.p[0][1] = traded.p[0][0];
  }
  return numeric::select(traded, value, numeric::splat<Lanes<G>>(std::numeric_limits<double>::quiet_NaN()));
}


// A block's bars as a pass's loops end them and take them afresh, by value
// (its pointers then stay in registers); `ahead` asks for the next block's
// inputs as the bars go.
template <std::size_t G, class Ahead>
struct BlockBars {
  const Lanes<G>* money_flow;  // the rows of the block (pair_windows::Windows)
  const Lanes<G>* volume;
  std::uint64_t p;
  std::size_t t0;  // the block's first bar in the run
  std::array<double*, G> cells;  // each lane's line from the block's first bar
  std::array<window_age::Asked, G>* traded_ages;
  unsigned* nan_lanes;  // the lanes whose sums read NaN at a bar, since cleared
  Ahead ahead;

  // Bar t's cmf, from the sums after it, into the lines.
  [[gnu::always_inline]] Carried<Lanes<G>> after(Carried<Lanes<G>> x, std::size_t t) const {
    ahead.fetch(t);
    Lanes<G> value = chaikinmf::value(x.mfv, x.volume);
    if (numeric::any_set(value != value)) [[unlikely]] {
      // A NaN sum reads NaN: only here can a lane's sums be NaN.
      *nan_lanes |= numeric::lane_bits((x.mfv != x.mfv) | (x.volume != x.volume));
      value = traded_value<G>(value, *traded_ages, volume, p, static_cast<std::int64_t>(t0 + t), t);
    }
    for (std::size_t j = 0; j < G; ++j) cells[j][t] = value.p[0][j];
    return x;
  }
  // Bars [from, to), the lanes in `fresh` taken afresh from their windows of
  // `span` cells in place of their slide.
  template <class Span>
  [[gnu::always_inline]] Carried<Lanes<G>> careful(Carried<Lanes<G>> x, std::size_t from, std::size_t to,
                                                   unsigned fresh, Span span) const {
    const numeric::Mask<G> in = pair_windows::lanes_in<G>(fresh);
    const bool all = pair_windows::every_lane<G>(fresh);
    for (std::size_t t = from; t < to; ++t) {
      Lanes<G> fa = Lanes<G>::zero(), fb = Lanes<G>::zero();
      window_watch::afresh_each(0, span, [&](std::uint64_t k) {
        fa = fa + money_flow[t + 1 + k];
        fb = fb + volume[t + 1 + k];
      });
      if (!all) {
        x.mfv = chaikinmf::move_sum(x.mfv, money_flow[p + t], money_flow[t]);
        x.volume = chaikinmf::move_sum(x.volume, volume[p + t], volume[t]);
      }
      x.mfv = pair_windows::taken(fa, x.mfv, in, all);
      x.volume = pair_windows::taken(fb, x.volume, in, all);
      x = after(x, t);
    }
    return x;
  }
};

// The bars of windows of three or fewer values, each summed afresh, out of
// line: compiled once for a span of each length (straight-line code),
// whichever call of the decisions reaches it.
template <std::size_t G, class Ahead>
[[gnu::noinline, gnu::flatten]] Carried<Lanes<G>> short_bars(const BlockBars<G, Ahead> b, Carried<Lanes<G>> x,
                                                              std::size_t from, std::size_t to, unsigned fresh) {
  return window_watch::by_span(b.p, [&](const auto span) __attribute__((always_inline)) {
    return b.careful(x, from, to, fresh, span);
  });
}

// One pass of G lanes over `run` bars, the cmf of every bar into `out`.
//
// The pairs of a block are formed first, four bars to an operation (each
// lane's magnitudes with them), and the loop then moves the sums over them,
// forming each bar's quotients as it goes (pair_windows.hpp). The scatter keeps each ring's own phase: a lane whose
// oldest pair sat in slot i gets its oldest pair after the run in slot
// (i + run) mod p, which is where the one-series step would have put it, so
// the saved state is the one-series state over the same bars.
template <std::size_t G>
void advance_pass(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run,
                  pair_windows::Windows<G>& w) {
  const std::uint64_t p = w.p;
  for (std::size_t j = 0; j < G; ++j) {
    const chaikinmf::Ring& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == p && ring.count == p && ring.vals.size() == p && ring.index < p,
                 "chaikinmf lanes of one group hold windows of different lengths");
  }
  w.gather([&](std::size_t j) { return states[j]->buffer.index; },
           [&](std::size_t j, std::uint64_t slot, std::size_t i) { return states[j]->buffer.vals[slot][i]; },
           [](double a, double b) { return chaikinmf::magnitude(a, b); });
  Carried<Lanes<G>> c{ad_simd::pair<G>(states[0]->sums[0], states[G - 1]->sums[0]),
                      ad_simd::pair<G>(states[0]->sums[1], states[G - 1]->sums[1])};
  const Lanes<G>* const money_flow = w.series[0].get();
  const Lanes<G>* const volume = w.series[1].get();
  std::array<window_age::Asked, G> asked;
  const auto form = [](auto, const auto& at, std::size_t, auto& mfv, auto& v, auto& m) __attribute__((always_inline)) {
    v = at(ad_simd::kVolume);
    mfv = chaikinmf::money_flow_volume(at(ad_simd::kHigh), at(ad_simd::kLow), at(ad_simd::kClose), v);
    m = chaikinmf::magnitude(mfv, v);
  };
  const auto block = [&](std::size_t t0, std::size_t len, const auto& ahead) __attribute__((always_inline)) {
    unsigned nan_met = 0;
    BlockBars<G, std::remove_cvref_t<decltype(ahead)>> bb{money_flow, volume, p, t0, {}, &asked, &nan_met, ahead};
    for (std::size_t j = 0; j < G; ++j) bb.cells[j] = out[j] + t0;
    // Bars [from, to), each bar's cmf formed in the loop that moves the
    // sums (the lanes in `fresh` taken afresh in place of their slide): its
    // division beside the sums' chain of additions, where formed in a pass
    // of its own after the loop each addition waited on the one before.
    const auto plain = pair_windows::two_sums<G, Carried<Lanes<G>>>(
        money_flow, volume, p, [](Carried<Lanes<G>>& x) { return std::tie(x.mfv, x.volume); },
        [](const Lanes<G>& sum, const Lanes<G>& entering, const Lanes<G>& leaving) {
          return chaikinmf::move_sum(sum, entering, leaving);
        },
        [bb](Carried<Lanes<G>> x, std::size_t t) __attribute__((always_inline)) { return bb.after(x, t); }).first;
    // Windows summed afresh at every bar ask what they took in only whether
    // a NaN was among it, and a NaN a lane takes in makes the sums of its
    // window NaN: the loop runs first and tells them from its sums, where
    // they read every lane's magnitudes again for it before the loop ran.
    // A longer window's bar taken afresh stays inline, as it comes alone.
    const auto stretch = [bb, &nan_met]<class... Seen>(Carried<Lanes<G>> x, std::size_t from, std::size_t to,
                                                       unsigned fresh, Seen&... seen) {
      if constexpr (sizeof...(Seen) == 0) {
        if (bb.p > window_watch::kShort) return bb.careful(x, from, to, fresh, bb.p);
        return short_bars(bb, x, from, to, fresh);
      } else {
        nan_met = 0;
        x = short_bars(bb, x, from, to, fresh);
        if (bb.p <= window_watch::kShort)
          for (std::size_t j = 0; j < G; ++j)
            if (((nan_met >> j) & 1u) == 0) (seen.set(j, window_watch::Scale::without_nan()), ...);
        return x;
      }
    };
    if (p > window_watch::kShort) {
      c = pair_windows::run<G>(c, states, w, len, plain, stretch);
      return;
    }
    c = lane_walk::own_loop<G, 1, window_watch::Order::after>(
        c, [states](std::size_t j, std::size_t) -> window_watch::Watch& { return states[j]->watch; },
        [p](std::size_t, std::size_t) { return p; }, len,
        [&w](std::size_t j) { return window_watch::Values{w.magnitudes[j].get() + w.p}; }, plain, stretch);
  };
  const std::size_t len = pair_windows::blocks<G>(w, bars, run, form, block);

  for (std::size_t j = 0; j < G; ++j) {
    chaikinmf::Ring& ring = states[j]->buffer;
    w.scatter(j, ring, run, len, [&](std::uint64_t slot, double money_flow, double volume) {
      ring.vals[slot] = chaikinmf::make_pair(money_flow, volume);
    });
    states[j]->sums = chaikinmf::make_pair(c.mfv.p[0][j], c.volume.p[0][j]);
    states[j]->traded_age = window_age::kUnknown;  // found from the ring where asked
  }
}

// K lanes of one period over `run` bars, the cmf of every bar into `out`.
template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run) {
  if (run == 0) return;
  constexpr std::size_t G = std::min(K, kPass);
  pair_windows::Windows<G> w(states[0]->buffer.capacity, run);
  for (std::size_t j = 0; j < K; j += G) advance_pass<G>(states + j, bars + j, out + j, run, w);
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::chaikinmf::IndicatorState;
  static constexpr std::size_t outputs = 1;
  static constexpr const char* kWithoutSeries = "chaikinmf lane without its four input series";
  static constexpr const char* kWithoutOptions = "chaikinmf lane without its option set";
  static constexpr auto min_length = indicators::chaikinmf::min_length;
  static constexpr auto valid_options = indicators::chaikinmf::valid_options;
  static std::array<std::size_t, 1> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs) {
    return {length - p};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 1>&) {
    return IndicatorState::init_state(in, p);
  }
  template <std::size_t K>
  static void advance(State* const* states, const ad_simd::LaneBars* bars, const lane_walk::LineList<K, 1>& lines,
                      std::size_t run) {
    std::array<double*, K> cells;
    for (std::size_t j = 0; j < K; ++j) cells[j] = lines[j][0];
    assets::advance<K>(states, bars, cells.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets
