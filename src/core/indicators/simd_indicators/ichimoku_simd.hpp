#pragma once
// Ichimoku in lanes: the six trackers of K lanes side by side (SimdState),
// the rescan forms of the two batch paths, and the one kernel both drivers
// share.
//
// The kernel walks a lane group one 128-bit pair of lanes at a time over the
// whole run, the pair's twelve extremes and trails held in registers. A bar
// is, per tracker, a branch-free update of both lanes (take the new value
// where it is at least as extreme, else age the trail) and one test of the
// mask of lanes whose extreme left the window with this bar, taken before
// the update; only those lanes are rescanned, one at a time over their own
// window, and the rescan overrides whatever the update gave them. The bar's
// values are ichimoku::bar_values on the pair, so every lane rounds as the
// one-series path.
//
// The walk is the kernel's own rather than lane_walk::walk: a rescan reads
// its lane's own window at the bar, which a step over taps cannot see, and
// the trails are counts that a lane record of doubles does not carry.
//
// The rescan forms differ from the one-series path's on purpose, so on
// windows holding NaN a lane's values follow its own path (AssetScans and
// OptionScans below); on data without NaN every form gives the window's
// extreme at its newest bar, and every lane equals the one-series
// calculation bit for bit. No form depends on the group size K or on a
// lane's partner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "fault.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ichimoku_simd {

using indicators::ichimoku::State;
using rolling_extreme::Found;
using rolling_extreme::Highest;
using rolling_extreme::Lowest;

// The trackers in the field order of State; even ones are minima (lows),
// odd ones maxima (highs). Window w of tracker i is i / 2: short, medium, long.
enum Slot : std::size_t { kShortMin, kShortMax, kMediumMin, kMediumMax, kLongMin, kLongMax, kTrackers };

template <std::size_t I>
auto& tracker(State& s) {
  if constexpr (I == kShortMin) return s.short_min_state;
  else if constexpr (I == kShortMax) return s.short_max_state;
  else if constexpr (I == kMediumMin) return s.medium_min_state;
  else if constexpr (I == kMediumMax) return s.medium_max_state;
  else if constexpr (I == kLongMin) return s.long_min_state;
  else return s.long_max_state;
}

// K lanes' trackers: per tracker the K extremes and the K trails. The trails
// are held as doubles: a trail never passes its lookback, which the frames
// bound by the series length, so the conversion is exact, and the per-bar
// tests and selections stay in one vector unit.
template <std::size_t K>
struct SimdState {
  std::array<Lanes<K>, kTrackers> extreme;
  std::array<Lanes<K>, kTrackers> trail;

  // Lane l from states[l] (at least K states; only the first K are read).
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer ichimoku states than lanes");
    SimdState s;
    for (std::size_t i = 0; i < kTrackers; ++i) {
      s.extreme[i] = Lanes<K>::zero();
      s.trail[i] = Lanes<K>::zero();
    }
    for (std::size_t l = 0; l < K; ++l) {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((s.extreme[I].set(l, tracker<I>(*states[l]).extreme()),
          s.trail[I].set(l, static_cast<double>(tracker<I>(*states[l]).trail))),
         ...);
      }(std::make_index_sequence<kTrackers>{});
    }
    return s;
  }

  // Lane l back into states[l].
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer ichimoku states than lanes");
    for (std::size_t l = 0; l < K; ++l) {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((tracker<I>(*states[l]).extreme() = extreme[I][l],
          tracker<I>(*states[l]).trail = static_cast<std::uint64_t>(trail[I][l])),
         ...);
      }(std::make_index_sequence<kTrackers>{});
    }
  }
};

// ---- rescan forms --------------------------------------------------------
// Each gives (position, extreme) of a window of lookback + 1 values, the new
// value last; the tracker's trail becomes lookback - position.

// By single values from the new value back to the oldest, a value taking
// over only when strictly more extreme: no older NaN is ever taken, a NaN
// new value stays.
template <class Policy>
struct Straight {
  static Found rescan(std::span<const double> w) { return rolling_extreme::find_backward<Policy>(w, w.back()); }
};

// The older values by blocks of W (value 0, then the blocks, oldest first,
// then the rest by single values in the side's direction), then the new
// value, which wins a tie and also wins when it or the held value is NaN.
// Lookback 0 is the new value alone. Blocks of 8 are min_simd's
// find_min_simd scheme (rolling_extreme::find_with_newest); the blocks of 4
// the same scheme at width 4, which the shared scans do not offer.
template <class Policy, std::size_t W>
struct Blocks {
  static Found rescan(std::span<const double> w) {
    const std::size_t k = w.size() - 1;
    if (k == 0) return {0, w[0]};
    if constexpr (W == 8) {
      return rolling_extreme::find_with_newest<Policy>(w.first(k), w[k]);
    } else {
      const Found f = rolling_extreme::find_blocks<Policy, W>(w.first(k));
      return Policy::beyond(f.second, w[k]) ? f : Found{k, w[k]};
    }
  }
};

namespace detail {

// Bit l set where lane l of the mask holds.
inline unsigned bits(v2m m) {
#if defined(__SSE2__)
  return static_cast<unsigned>(__builtin_ia32_movmskpd(reinterpret_cast<v2d>(m)));
#else
  return unsigned(m[0] != 0) | (unsigned(m[1] != 0) << 1);
#endif
}

inline v2d load2(const double* p) { return Lanes<2>::load(p).p[0]; }

// Candidates (value, position) in two lanes; a candidate takes over from
// another when it is more extreme, or as extreme and newer.
template <class Policy>
struct Candidates {
  v2d value, at;

  // x at positions `where`, newer than the positions held lane by lane.
  void newer(v2d x, v2d where) {
    const v2m take = Policy::at_least(x, value);
    value = take ? x : value;
    at = take ? where : at;
  }
  // Lane by lane, the better of two candidates of any positions.
  void merge(const Candidates& o) {
    const v2m take = Policy::beyond(o.value, value) | ((o.value == value) & (o.at > at));
    value = take ? o.value : value;
    at = take ? o.at : at;
  }
};

// The newest position of the side's extreme of a window holding no NaN, as
// (position, value there): what every rescan form gives on such a window.
// False when the window holds a NaN: the forms differ there and the caller's
// own form decides. One pass without a data-dependent branch (a rescan's
// extreme lies anywhere, so branches on it would mostly be mispredicted):
// candidates in four pairs of lanes, chosen by value and position, the last
// values taken as the final eight (a value seen twice keeps its position).
// The window holds at least 8 values.
template <class Policy>
bool clean_extreme(std::span<const double> w, Found& out) {
  const double* p = w.data();
  const std::size_t n = w.size();
  const v2d two = {2.0, 2.0};
  std::array<Candidates<Policy>, 4> c;
  v2m nan = {0, 0};
  v2d at = {0.0, 1.0};
  for (std::size_t j = 0; j < 4; ++j) {
    c[j] = {load2(p + 2 * j), at};
    nan |= c[j].value != c[j].value;
    at += two;
  }
  std::size_t i = 8;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t j = 0; j < 4; ++j) {
      const v2d x = load2(p + i + 2 * j);
      c[j].newer(x, at);
      nan |= x != x;
      at += two;
    }
  }
  if (i < n) {
    at = v2d{0.0, 1.0} + static_cast<double>(n - 8);
    for (std::size_t j = 0; j < 4; ++j) {
      const v2d x = load2(p + n - 8 + 2 * j);
      c[j].newer(x, at);
      nan |= x != x;
      at += two;
    }
  }
  if (bits(nan) != 0) return false;
  c[0].merge(c[1]);
  c[2].merge(c[3]);
  c[0].merge(c[2]);
  const Candidates<Policy> swapped{__builtin_shufflevector(c[0].value, c[0].value, 1, 0),
                                   __builtin_shufflevector(c[0].at, c[0].at, 1, 0)};
  c[0].merge(swapped);
  const std::size_t q = static_cast<std::size_t>(c[0].at[0]);
  out = {q, p[q]};
  return true;
}

}  // namespace detail

// A rescan form with the clean windows of 8 values or more answered by
// detail::clean_extreme (the same result, found by a vector pass in place of
// the form's branchy one); a window holding a NaN goes to the form itself.
template <class Policy, class Form>
struct Clean {
  static Found rescan(std::span<const double> w) {
    Found f;
    if (w.size() >= 8 && detail::clean_extreme<Policy>(w, f)) return f;
    return Form::rescan(w);
  }
};

// The asset lanes: short trackers straight, medium blocks of 4, long blocks
// of 4 up to a long lookback of 30 and of 8 from 31 (the choice made once per
// call from the lookback alone).
template <std::size_t LongWidth>
struct AssetScans {
  using List = std::tuple<Clean<Lowest, Straight<Lowest>>, Clean<Highest, Straight<Highest>>,
                          Clean<Lowest, Blocks<Lowest, 4>>, Clean<Highest, Blocks<Highest, 4>>,
                          Clean<Lowest, Blocks<Lowest, LongWidth>>, Clean<Highest, Blocks<Highest, LongWidth>>>;
};
constexpr std::size_t asset_long_width(std::uint64_t long_lookback) { return long_lookback >= 31 ? 8 : 4; }

// The option lanes: every tracker as min_simd / max_simd rescan, straight up
// to a lookback of 13, blocks of 8 with the new value last from 14; each
// lane by its own lookback.
struct OptionScans {
  using List = std::tuple<Clean<Lowest, min_simd::Side>, Clean<Highest, max_simd::Side>,
                          Clean<Lowest, min_simd::Side>, Clean<Highest, max_simd::Side>,
                          Clean<Lowest, min_simd::Side>, Clean<Highest, max_simd::Side>>;
};

// ---- the kernel ------------------------------------------------------------

// The lookbacks of one lane: short, medium, long.
using Lookbacks = std::array<std::uint64_t, 3>;

inline Lookbacks lookbacks_of(const ichimoku::Periods& p) {
  return {ichimoku::short_window(p).second, ichimoku::medium_window(p).second, ichimoku::long_window(p).second};
}

namespace detail {

template <std::size_t G>
constexpr unsigned kLaneBits = G == 2 ? 3u : 1u;

// Where the G lanes (1 or 2) of one pass read: each lane's high and low at
// the run's first bar, and its lookbacks.
template <std::size_t G>
struct PassInputs {
  std::array<const double*, G> high{}, low{};
  std::array<Lookbacks, G> lookback{};
};

// One tracker of a pair for one bar: the update of both lanes, then the
// rescans of the lanes whose extreme left with this bar (`leaving`, taken
// before the update), which override the update. `now[g]` is lane g's value
// at the run's first bar; the bar is t bars later.
template <std::size_t I, class Scan, std::size_t G, bool Singles>
[[gnu::always_inline]] inline void track(v2d& e, v2d& r, v2d x, v2d k, v2m single,
                                         const std::array<const double*, G>& now,
                                         const std::array<Lookbacks, G>& lookback, std::size_t t) {
  v2m leaving = r == k;
  v2m take;
  if constexpr (I % 2 == 0) take = x <= e;
  else take = x >= e;
  e = take ? x : e;
  r = take ? v2d{0.0, 0.0} : r + 1.0;
  if constexpr (Singles) {
    // A window of one bar: every form's rescan gives the bar's value, trail 0.
    e = single ? x : e;
    r = single ? v2d{0.0, 0.0} : r;
    leaving &= ~single;
  }
  const unsigned m = bits(leaving) & kLaneBits<G>;
  if (m != 0) [[unlikely]] {
    for (std::size_t g = 0; g < G; ++g) {
      if (!(m & (1u << g))) continue;
      const std::uint64_t lb = lookback[g][I / 2];
      const Found f = Scan::rescan(std::span<const double>(now[g] + t - lb, lb + 1));
      // Whole-vector blends: writing one lane through memory would stall the
      // next bar's full-width load of the pair.
      const v2m lane = g == 0 ? v2m{-1, 0} : v2m{0, -1};
      e = lane ? v2d{f.second, f.second} : e;
      const double trail = static_cast<double>(lb - f.first);
      r = lane ? v2d{trail, trail} : r;
    }
  }
}

// The pair's trackers over a whole run, the four lines of lane g going to
// out[4 g .. 4 g + 3]. Shared: every lane reads one series at one bar
// (option sets), so the bar is read once and broadcast.
template <class Scans, bool Shared, std::size_t G, bool Singles>
void walk_pass(const PassInputs<G> in, const std::array<double*, 4 * G> out, const std::size_t run,
               SimdState<G>& st) {
  using List = typename Scans::List;
  v2d e0 = st.extreme[0].p[0], e1 = st.extreme[1].p[0], e2 = st.extreme[2].p[0], e3 = st.extreme[3].p[0],
      e4 = st.extreme[4].p[0], e5 = st.extreme[5].p[0];
  v2d r0 = st.trail[0].p[0], r1 = st.trail[1].p[0], r2 = st.trail[2].p[0], r3 = st.trail[3].p[0],
      r4 = st.trail[4].p[0], r5 = st.trail[5].p[0];
  v2d k[3];
  v2m single[3];
  for (std::size_t w = 0; w < 3; ++w) {
    k[w] = v2d{static_cast<double>(in.lookback[0][w]), static_cast<double>(in.lookback[G - 1][w])};
    single[w] = k[w] == v2d{0.0, 0.0};
  }

  // Bar t's four values, every tracker advanced.
  auto bar = [&](v2d high, v2d low, std::size_t t) __attribute__((always_inline)) {
    track<0, std::tuple_element_t<0, List>, G, Singles>(e0, r0, low, k[0], single[0], in.low, in.lookback, t);
    track<1, std::tuple_element_t<1, List>, G, Singles>(e1, r1, high, k[0], single[0], in.high, in.lookback, t);
    track<2, std::tuple_element_t<2, List>, G, Singles>(e2, r2, low, k[1], single[1], in.low, in.lookback, t);
    track<3, std::tuple_element_t<3, List>, G, Singles>(e3, r3, high, k[1], single[1], in.high, in.lookback, t);
    track<4, std::tuple_element_t<4, List>, G, Singles>(e4, r4, low, k[2], single[2], in.low, in.lookback, t);
    track<5, std::tuple_element_t<5, List>, G, Singles>(e5, r5, high, k[2], single[2], in.high, in.lookback, t);
    const auto lanes = [](v2d v) { return Lanes<2>{{v}}; };
    return ichimoku::bar_values(lanes(e0), lanes(e1), lanes(e2), lanes(e3), lanes(e4), lanes(e5));
  };

  std::size_t t = 0;
  if constexpr (G == 2) {
    // Two bars at a time: one 16-byte load holds a lane's two bars, two
    // shuffles turn two lanes' loads into a pair per bar, and back for the
    // stores.
    for (; t + 2 <= run; t += 2) {
      v2d h0, h1, l0, l1;
      if constexpr (Shared) {
        h0 = v2d{in.high[0][t], in.high[0][t]};
        h1 = v2d{in.high[0][t + 1], in.high[0][t + 1]};
        l0 = v2d{in.low[0][t], in.low[0][t]};
        l1 = v2d{in.low[0][t + 1], in.low[0][t + 1]};
      } else {
        const v2d ha = Lanes<2>::load(in.high[0] + t).p[0], hb = Lanes<2>::load(in.high[1] + t).p[0];
        const v2d la = Lanes<2>::load(in.low[0] + t).p[0], lb = Lanes<2>::load(in.low[1] + t).p[0];
        h0 = __builtin_shufflevector(ha, hb, 0, 2);
        h1 = __builtin_shufflevector(ha, hb, 1, 3);
        l0 = __builtin_shufflevector(la, lb, 0, 2);
        l1 = __builtin_shufflevector(la, lb, 1, 3);
      }
      const auto a = bar(h0, l0, t);
      const auto b = bar(h1, l1, t + 1);
      const v2d first[4] = {a.conversion.p[0], a.base.p[0], a.span_a.p[0], a.span_b.p[0]};
      const v2d second[4] = {b.conversion.p[0], b.base.p[0], b.span_a.p[0], b.span_b.p[0]};
#pragma GCC unroll 4
      for (std::size_t line = 0; line < 4; ++line) {
        Lanes<2> lane0, lane1;
        lane0.p[0] = __builtin_shufflevector(first[line], second[line], 0, 2);
        lane1.p[0] = __builtin_shufflevector(first[line], second[line], 1, 3);
        lane0.store(out[line] + t);
        lane1.store(out[4 + line] + t);
      }
    }
  }
  for (; t < run; ++t) {
    v2d high, low;
    if constexpr (Shared || G == 1) {
      high = v2d{in.high[0][t], in.high[0][t]};
      low = v2d{in.low[0][t], in.low[0][t]};
    } else {
      high = v2d{in.high[0][t], in.high[1][t]};
      low = v2d{in.low[0][t], in.low[1][t]};
    }
    const auto v = bar(high, low, t);
    for (std::size_t g = 0; g < G; ++g) {
      out[4 * g + 0][t] = v.conversion.p[0][g];
      out[4 * g + 1][t] = v.base.p[0][g];
      out[4 * g + 2][t] = v.span_a.p[0][g];
      out[4 * g + 3][t] = v.span_b.p[0][g];
    }
  }

  const v2d es[kTrackers] = {e0, e1, e2, e3, e4, e5}, rs[kTrackers] = {r0, r1, r2, r3, r4, r5};
  for (std::size_t i = 0; i < kTrackers; ++i) {
    st.extreme[i].p[0] = es[i];
    st.trail[i].p[0] = rs[i];
  }
}

}  // namespace detail

// One run of a lane group of K: lane j's lookbacks are lookbacks(j), its
// input windows [high, low, ...] hold its long lookback of values before the
// run, its output windows [conversion, base, leading span A, leading span B,
// ...] one cell per bar of the run. Shared: every lane reads one series
// (option sets), so a bar's high and low are read once per pair.
template <class Scans, bool Shared, std::size_t K, class LookbacksOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         LookbacksOf&& lookbacks) {
  ORVIK_ASSERT(!outputs[0].empty() && !inputs[0].empty(), "ichimoku lane without its windows");
  const std::size_t run = outputs[0][0].size();
  constexpr std::size_t G = K < 2 ? K : 2;
  for (std::size_t j = 0; j < K; j += G) {
    detail::PassInputs<G> in;
    std::array<double*, 4 * G> out{};
    for (std::size_t g = 0; g < G; ++g) {
      const road_train::InList windows = inputs[j + g];
      in.lookback[g] = lookbacks(j + g);
      // Every input window holds the long lookback of values before the run.
      in.high[g] = windows[0].data() + in.lookback[g][2];
      in.low[g] = windows[1].data() + in.lookback[g][2];
      for (std::size_t k = 0; k < ichimoku::kMainOutputs; ++k) out[4 * g + k] = outputs[j + g][k].data();
    }
    SimdState<G> s = SimdState<G>::gather(states.subspan(j, G));
    bool singles = false;
    for (const Lookbacks& lb : in.lookback) singles = singles || lb[0] == 0 || lb[1] == 0;
    if (singles) detail::walk_pass<Scans, Shared, G, true>(in, out, run, s);
    else detail::walk_pass<Scans, Shared, G, false>(in, out, run, s);
    s.write_states(states.subspan(j, G));
  }
}

}  // namespace orvik::indicators::simd_indicators::ichimoku_simd
