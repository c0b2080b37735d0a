#pragma once
// The efficiency ratio in lanes: a lane's carried path, and the taps and
// step Kaufman's adaptive average shares. Lane j's window holds p_j + 1
// values before its run, so lanes with different periods read different
// positions at the same bar. A bar is the one-series step (ef::step), and a
// lane takes its path afresh where the one-series path is (ef::afresh, at
// the bars its watch names: window_watch.hpp), so every lane gives the
// one-series bits, whatever the size of its group.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "indicators/change_watch.hpp"
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/four_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::ef_simd {

template <class T>
struct Lane {
  T path{};
  auto fields() { return std::tie(path); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// Bar t of lane j reads its window at p_j + 1 + t (x), p_j + t (its
// predecessor), t + 1 (the value p_j bars back) and t (its predecessor).
template <std::size_t K, class Period>
lane_walk::TapList<K, 4> taps(road_train::LaneInputs<K> inputs, Period&& period) {
  return lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const std::size_t p = period(j);
    const std::size_t at[4] = {p + 1, p, 1, 0};
    return in[0].data() + at[i];
  });
}

// One bar: the path carried to it and its ratio.
template <class T>
inline T advance(T& path, const std::array<T, 4>& x) {
  return ef::step(path, x[0], x[1], x[2], x[3]);
}

// What the watched walk (lane_walk::watched) needs of a lane record R with
// its `period`, over the taps above: the change the bar brings in, and the
// window. ef and kama each add their own `refresh`, both through ef::afresh
// for the path and the ratio.
template <template <class> class R>
struct Watched {
  static constexpr std::array<std::size_t, 2> reads{0, 1};  // the taps magnitude reads
  template <class T>
  static T magnitude(const std::array<const double*, 4>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return change_watch::magnitude(at[0][t], at[1][t]);
    else return change_watch::magnitude(T::load(at[0] + t), T::load(at[1] + t));
  }
  static std::uint64_t span(const R<double>& s) { return s.period; }
};

// Whether ef's refresh takes taps of kind At. On a level with vectors of
// four doubles no pair of ef's lanes takes its windows afresh at once: short
// windows go four bars to a vector, long ones four lanes at a time, and the
// pairs' form of the refresh, which only groups of two lanes or of mixed
// periods would take, is not compiled (the bar after which such a pair's
// long windows are taken afresh takes each lane's apart). Not kama's: its
// short windows' pairs, each lane alone, would wait on its own chain.
template <class At>
inline constexpr bool kRefreshes =
#ifdef __AVX2__
    !std::is_same_v<At, std::array<lane_walk::PairTap, 4>>;
#else
    true;
#endif

struct Path : Watched<Lane> {
  // A step moves the path alone, and a window summed afresh reads nothing of
  // the bar before: a lane whose window is summed afresh at every bar runs
  // four bars to a vector, each lane of a Quad a bar, where a pair of lanes
  // took each bar's values through two scalar loads and an insert apiece.
  static constexpr bool refresh_is_whole = true;
#ifdef __AVX__
  static constexpr bool over_bars = true;
#else
  // Without AVX a Quad is two pairs, and option lanes of period 1, which a
  // pair took with one reading of their changes, took longer alone so.
  static constexpr bool over_bars = false;
#endif
  // Over one lane (double, pointer taps), a pair of lanes alike `like` or
  // four bars of one lane.
  template <class R, class At, class Like>
    requires kRefreshes<At>
  [[gnu::always_inline]] static auto refresh(R& after, const R&, const At& at, const Like& like) {
    return std::array{ef::afresh(after.path, at[3], like.period)};
  }
};
inline constexpr auto lane_step = [](auto& s, const auto& x) { return std::array{advance(s.path, x)}; };

// Four lanes of windows longer than kShort over a run, as one vector of four
// doubles: a pair of lanes leaves half of each operation of a 256-bit
// processor idle, and its loop, short of a chain to wait on, was bound by
// the operations. The rest is the watched walk's: each chunk runs before
// the decisions settle it, a bar after which some lane takes its path
// afresh steps its pair and then takes that lane's afresh (careful), and
// the loop finds the scale of what the windows took in (the decisions,
// through each lane's Source, read every lane's values again).
namespace four {

#ifdef __AVX__
// The four-lane walk's pieces: ef's loop is its own (two of its taps are
// the other two a bar back, taken from the vectors of the bar before).
using four_lanes::joined;
using four_lanes::kLanes;
using four_lanes::Pairs;
using four_lanes::split;
using four_lanes::transpose;
template <std::size_t Lines>
using Group = four_lanes::Group<4, Lines>;

// Bars [from, to) sliding every window, the scales of what each lane's
// window took in into `seen` where it is not null. By value, as the pair
// walk takes its record and pointers. The four lanes step as one vector,
// four bars a pass: each lane's four bars of its value and of the value
// p bars back, one load each, turned into a vector of lanes per bar, and a
// bar's predecessors are the bar before's (taps 1 and 3 are taps 0 and 2 a
// bar back, walk checks it); the lines turned back the same way.
template <class W, bool Every, template <class> class R, std::size_t Lines, class Step>
[[gnu::noinline, gnu::flatten]] Pairs<R> bars(Pairs<R> r, const Group<Lines> g, const std::size_t from,
                                              const std::size_t to, Step& step, window_watch::Seen* seen) {
  using numeric::Quad;
  static_assert(std::is_base_of_v<Watched<R>, W>, "the lanes' windows take in the changes of tap 0");
  const auto in = g.in;
  const auto out = g.out;
  std::array<window_watch::Scale, kLanes> scales{};
  bool shared = true;
  for (std::size_t l = 1; l < kLanes; ++l) shared = shared && g.at[l][0] == g.at[0][0] && g.at[l][1] == g.at[0][1];
  std::size_t t = from;
  if (t + 4 <= to) {
    std::array<const double*, kLanes> xs, fs;
    std::array<std::array<double*, kLanes>, Lines> os;
    for (std::size_t l = 0; l < kLanes; ++l) {
      xs[l] = g.at[l][0];
      fs[l] = g.at[l][2];
      for (std::size_t k = 0; k < Lines; ++k) os[k][l] = out[l / 2][k][l % 2];
    }
    R<Quad> q = joined(r);
    // The bar before the first: taps 1 and 3 there.
    const auto before = [&](const std::array<const double*, kLanes>& v) __attribute__((always_inline)) {
      const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(t) - 1;
      return Quad{numeric::v4d{v[0][i], v[1][i], v[2][i], v[3][i]}};
    };
    Quad x_prev = before(xs), f_prev = before(fs);
    // The scale of what each lane's window takes in, lane l's in the top
    // sixteen bits of element l (as window_watch::Scaling finds it): found
    // from the vectors the bars hold, two operations a bar for the four
    // lanes, where read again after the loop it cost each lane its values
    // loaded again and a vector of operations every four bars. Lanes of one
    // series and period (option sets) take in the same changes: their scale
    // is found once, after the loop.
    using Shorts = std::int16_t __attribute__((vector_size(32)));
    Shorts least, most;
    for (std::size_t k = 0; k < 16; ++k) {
      least[k] = 0x7fff;
      most[k] = -0x8000;
    }
    for (; t + 4 <= to; t += 4) {
      Quad x[4], f[4];
#pragma GCC unroll 4
      for (std::size_t l = 0; l < kLanes; ++l) {
        x[l] = Quad::load(xs[l] + t);
        f[l] = Quad::load(fs[l] + t);
      }
      transpose(x[0].v, x[1].v, x[2].v, x[3].v);
      transpose(f[0].v, f[1].v, f[2].v, f[3].v);
      std::array<Quad, Lines> v[4];
#pragma GCC unroll 4
      for (std::size_t b = 0; b < 4; ++b) {
        const std::array<Quad, 4> taps{x[b], b == 0 ? x_prev : x[b - 1], f[b], b == 0 ? f_prev : f[b - 1]};
        if (!shared) {
          const Shorts m = std::bit_cast<Shorts>(change_watch::magnitude(taps[0], taps[1]).v);
          least = m < least ? m : least;
          most = m > most ? m : most;
        }
        v[b] = step(q, taps);
      }
      x_prev = x[3];
      f_prev = f[3];
      four_lanes::store_lines<Every>(v, os, t);
    }
    split(q, r);
    for (std::size_t l = 0; l < kLanes; ++l) scales[l] = {least[4 * l + 3], most[4 * l + 3]};
  }
  if (t < to) {
    for (std::size_t q = 0; q < 2; ++q)
      r.pair[q] = lane_walk::detail::pair_bars<Every>(r.pair[q], in[q], out[q], t, to, step);
    for (std::size_t l = 0; l < kLanes && !shared; ++l) {
      window_watch::Scaling scaling;
      for (std::size_t u = t; u < to; ++u)
        scaling.add(W::template magnitude<double>(g.at[l], static_cast<std::ptrdiff_t>(u)));
      const window_watch::Scale tail = scaling.scale();
      scales[l] = {std::min(scales[l].least, tail.least), std::max(scales[l].most, tail.most)};
    }
  }
  if (seen != nullptr) {
    if (shared) {
      window_watch::Scaling scaling;
      std::size_t u = from;
      for (; u + 4 <= to; u += 4)
        scaling.add(W::template magnitude<Quad>(g.at[0], static_cast<std::ptrdiff_t>(u)));
      for (; u < to; ++u) scaling.add(W::template magnitude<double>(g.at[0], static_cast<std::ptrdiff_t>(u)));
      scales.fill(scaling.scale());
    }
    for (std::size_t l = 0; l < kLanes; ++l) seen->set(l, scales[l]);
  }
  return r;
}

#endif

// A pair's watched walk, out of line: groups of two and of four share it,
// where inlined into each it was compiled once for every group.
template <class W, template <class> class R, std::size_t Lines, class Step>
[[gnu::noinline]] void pairs(const lane_walk::TapList<2, 4>& taps, const lane_walk::LineList<2, Lines>& lines,
                             std::span<R<double>* const, 2> states, std::size_t run, Step& step) {
  lane_walk::watched<W, 2, R>(taps, lines, states, run, step);
}

// The watched walk of W over K lanes (1, 2 or 4): four at once where every
// lane's window is longer than kShort and writes every line, and the
// processor has vectors of four doubles; else a pair at a time, as
// lane_walk::watched takes them (a group of four through the pairs' walk,
// not compiled again for four lanes).
template <class W, std::size_t K, template <class> class R, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, 4>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  static_assert(K == 1 || K == 2 || K == 4);
  if constexpr (K == 1) {
    lane_walk::watched<W, K, R>(taps, lines, states, run, step);
  } else if constexpr (K == 2) {
#ifdef __AVX__
    pairs<W, R>(taps, lines, states, run, step);
#else
    lane_walk::watched<W, K, R>(taps, lines, states, run, step);
#endif
  } else {
#ifdef __AVX__
    bool fours = true;
    for (std::size_t j = 0; j < K && fours; ++j) {
      fours = W::span(*states[j]) > window_watch::kShort && taps[j][1] == taps[j][0] - 1 &&
              taps[j][3] == taps[j][2] - 1;
      for (std::size_t k = 0; k < Lines; ++k) fours = fours && lines[j][k] != nullptr;
    }
    if (fours) {
      Group<Lines> g;
      for (std::size_t l = 0; l < kLanes; ++l) {
        g.at[l] = taps[l];
        for (std::size_t i = 0; i < 4; ++i) g.in[l / 2][i][l % 2] = taps[l][i];
        for (std::size_t k = 0; k < Lines; ++k) g.out[l / 2][k][l % 2] = lines[l][k];
      }
      four_lanes::pass<W, true, R>(g, states.data(), run, step,
                                   [&](Pairs<R> x, std::size_t from, std::size_t to, window_watch::Seen* seen) {
                                     return bars<W, true>(x, g, from, to, step, seen);
                                   });
      return;
    }
#endif
    for (std::size_t j = 0; j < K; j += 2) {
      const lane_walk::TapList<2, 4> two_taps{taps[j], taps[j + 1]};
      const lane_walk::LineList<2, Lines> two_lines{lines[j], lines[j + 1]};
      pairs<W, R>(two_taps, two_lines, std::span<R<double>* const, 2>(states.data() + j, 2), run, step);
    }
  }
}

}  // namespace four

template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  four::walk<Path, K, Lane>(taps<K>(inputs, period), lane_walk::lines_of<K, 1>(outputs), states,
                            lane_walk::run_of<K>(outputs), lane_step);
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = ef::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs) {
    return adaptive_frames::ratio_layout<1>(p, length, {true});
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<1>& lines) {
    return {.path = ef::init(in[0], p, lines[0]), .period = p, .watch = ef::seeded_watch(in[0].data(), p)};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p, s.path, s.watch);
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    ef_simd::run<K>(in, out, states, period);
  }
};

}  // namespace orvik::indicators::simd_indicators::ef_simd
