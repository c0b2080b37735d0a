#pragma once
// Kaufman's adaptive average in lanes: a lane's average, its carried path and
// its smoothing constants. The ratio and its path come from the efficiency
// ratio's step (ef_simd.hpp), taken afresh where the one-series path is, the
// smoothing from the core's template, so every lane gives the one-series
// bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "indicators/kama.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::simd_indicators::kama_simd {

namespace core = indicators::kama;

template <class T>
struct Lane {
  T kama{};
  T sum{};   // the carried path
  T span{};  // fast - slow, one rounded subtraction
  T slow{};
  auto fields() { return std::tie(kama, sum, span, slow); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// A bar whose path is taken afresh (ef::afresh), the average stepped from
// the one before the bar.
struct Watched : ef_simd::Watched<Lane> {
  // Over one lane (double, pointer taps) or a pair of lanes alike `like`.
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R& before, const At& at, const Like& like) {
    const auto ratio = ef::afresh(after.sum, at[3], like.period);
    after.kama = core::smooth(before.kama, ratio, at[0][0], after.span, after.slow);
    return std::array{after.kama, ratio};
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  const auto ratio = ef_simd::advance(s.sum, x);
  s.kama = core::smooth(s.kama, ratio, x[0], s.span, s.slow);
  return std::array{s.kama, ratio};
};

#ifdef __AVX2__
// Four lanes whose windows hold three or fewer changes, of one span: each
// lane's ratios four bars to a vector, as the one-series ratio takes them,
// and the four averages, each a chain of fused multiply-adds, stepped as one
// vector of the four lanes, a bar at a time. A pair of lanes took each bar's
// values through two scalar loads and an insert apiece and waited on its
// chain every bar; a lane alone would wait on its own chain four bars a
// vector. The bars a window is taken afresh at are the four-lane walk's.
namespace short_four {

using numeric::Quad;

// The four lanes' averages and paths, lane l's in element l: in and out by
// value, so that they stay in two registers.
struct Carried {
  Quad kama, path;
};

// Lane l's window at the run's first bar (bar t reads w[l][t .. t + p + 1]),
// its lines (the ratio's null where not written), its smoothing constants.
struct Group {
  std::array<const double*, 4> w;
  std::array<double*, 4> kama, ratio;
  Quad span, slow;
  std::uint64_t p;
};

// Bar t of every lane, lane l's path taken afresh where bit l of `fresh`
// is set, else slid: the bar as a pair's careful bar takes it.
[[gnu::always_inline]] inline Carried bar(const Carried c, const Group& g, std::size_t t, unsigned fresh) {
  double path[4], kama[4];
#pragma GCC unroll 4
  for (std::size_t l = 0; l < 4; ++l) {
    const double* const w = g.w[l] + t;
    path[l] = c.path[l];
    const double r =
        (fresh >> l & 1u) != 0 ? ef::afresh(path[l], w, g.p) : ef::step(path[l], w[g.p + 1], w[g.p], w[1], w[0]);
    kama[l] = core::smooth(c.kama[l], r, w[g.p + 1], g.span[l], g.slow[l]);
    g.kama[l][t] = kama[l];
    if (g.ratio[l] != nullptr) g.ratio[l][t] = r;
  }
  return {Quad{numeric::v4d{kama[0], kama[1], kama[2], kama[3]}}, Quad{numeric::v4d{path[0], path[1], path[2], path[3]}}};
}

// Bars from t on, four at a time while four remain, every lane's path taken
// afresh over its P changes; t is left at the first bar not taken.
template <std::uint64_t P>
[[gnu::always_inline]] inline Carried four_bars(Carried c, const Group& g, std::size_t& t, const std::size_t to) {
  if (t + 4 > to) return c;
  for (; t + 4 <= to; t += 4) {
    Quad r[4], x[4];
#pragma GCC unroll 4
    for (std::size_t l = 0; l < 4; ++l) {
      const lane_walk::QuadTap first{g.w[l] + t + 1};
      const Quad path = ef::path_of(first, P);
      x[l] = first[P];
      r[l] = ef::ratio(x[l] - first[0], path);
      if (g.ratio[l] != nullptr) r[l].store(g.ratio[l] + t);
    }
    four_lanes::transpose(r[0].v, r[1].v, r[2].v, r[3].v);
    four_lanes::transpose(x[0].v, x[1].v, x[2].v, x[3].v);
    Quad k[4];
#pragma GCC unroll 4
    for (std::size_t b = 0; b < 4; ++b) {
      c.kama = core::smooth(c.kama, r[b], x[b], g.span, g.slow);
      k[b] = c.kama;
    }
    four_lanes::transpose(k[0].v, k[1].v, k[2].v, k[3].v);
#pragma GCC unroll 4
    for (std::size_t l = 0; l < 4; ++l) k[l].store(g.kama[l] + t);
  }
  // The paths of the last bar, as its vectors took them.
  const auto last = [&](std::size_t l) { return ef::path_of(g.w[l] + t, P); };
  return {c.kama, Quad{numeric::v4d{last(0), last(1), last(2), last(3)}}};
}

// Whether the four lanes go so: every period one, of three or fewer.
inline bool takes(std::span<Lane<double>* const, 4> states) {
  const std::uint64_t p = states[0]->period;
  if (p > window_watch::kShort) return false;
  for (std::size_t l = 1; l < 4; ++l)
    if (states[l]->period != p) return false;
  return true;
}

// Bars [from, to), lane l's path taken afresh at each where bit l of
// `fresh` is set: four at a time where every lane's is. Out of line, the
// lanes' values and the group in and out by value, as the pair walk takes
// its record (lane_walk::detail::pair_bars).
[[gnu::noinline, gnu::flatten]] inline Carried stretch(Carried c, const Group g, const std::size_t from,
                                                       const std::size_t to, const unsigned fresh) {
  std::size_t t = from;
  if (fresh == 0xfu)
    window_watch::by_span(g.p, [&](const auto span) __attribute__((always_inline)) {
      if constexpr (!std::is_integral_v<decltype(span)>) c = four_bars<decltype(span)::value>(c, g, t, to);
    });
  for (; t < to; ++t) c = bar(c, g, t, fresh);
  return c;
}

inline void run(const lane_walk::TapList<4, 4>& taps, const lane_walk::LineList<4, 2>& lines,
                std::span<Lane<double>* const, 4> states, std::size_t bars) {
  const auto across = [&](double Lane<double>::*field) {
    return Quad{numeric::v4d{(*states[0]).*field, (*states[1]).*field, (*states[2]).*field, (*states[3]).*field}};
  };
  Group g{.w = {}, .kama = {}, .ratio = {}, .span = across(&Lane<double>::span), .slow = across(&Lane<double>::slow),
          .p = states[0]->period};
  for (std::size_t l = 0; l < 4; ++l) {
    g.w[l] = taps[l][3];
    g.kama[l] = lines[l][0];
    g.ratio[l] = lines[l][1];
  }
  // The decisions of the four-lane walk (ef_simd::four), which read the
  // changes once for option lanes of one series.
  lane_walk::detail::Decisions<Watched, 4, 1, 4, Lane<double>> decisions(taps, states.data(), bars);
  const Carried c = window_watch::drive(
      decisions.chunks, Carried{.kama = across(&Lane<double>::kama), .path = across(&Lane<double>::sum)},
      [&](Carried x, std::size_t from, std::size_t to) { return stretch(x, g, from, to, 0u); },
      [&](Carried x, std::size_t from, std::size_t to, unsigned mask) { return stretch(x, g, from, to, mask); },
      [&](Carried x, std::size_t t, unsigned mask) { return stretch(x, g, t, t + 1, mask); });
  for (std::size_t l = 0; l < 4; ++l) {
    states[l]->kama = c.kama[l];
    states[l]->sum = c.path[l];
  }
  decisions.keep(states.data());
}

}  // namespace short_four
#endif

// Lines [kama, ef] per lane.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = ef_simd::taps<K>(inputs, period);
#ifdef __AVX2__
  if constexpr (K == 4)
    if (short_four::takes(states)) {
      short_four::run(taps, lane_walk::lines_of<K, 2>(outputs), states, lane_walk::run_of<K>(outputs));
      return;
    }
#endif
  // Two fused multiply-adds a bar: instructions on the x86-64-v3 level.
  fma_chain::flattened([&] {
    main_lines::choose<1>(lane_walk::lines_of<K, 2>(outputs), lane_step,
                          [&](const auto& selected, auto&& selected_step) {
                            ef_simd::four::walk<Watched, K, Lane>(taps, selected, states,
                                                                  lane_walk::run_of<K>(outputs), selected_step);
                          });
  });
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adaptive_frames::ratio_layout<2>(p, length, {true, indicator_types::selected(flags, 0)});
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    const core::State s = core::State::init_state(in[0], p, lines[0], lines[1]);
    return {.kama = s.kama,
            .sum = s.sum,
            .span = core::kFast - core::kSlow,
            .slow = core::kSlow,
            .period = p,
            .watch = s.watch};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p, {core::kFast, core::kSlow}, {s.kama, s.sum, s.watch});
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, Period&& period) {
    kama_simd::run<K>(in, out, states, period);
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::kama_simd
