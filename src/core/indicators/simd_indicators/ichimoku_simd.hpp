#pragma once
// Ichimoku in lanes: the six trackers of K lanes side by side (SimdState),
// the rescan forms of the two batch paths, and the one kernel both drivers
// share.
//
// The kernel walks a lane group one 128-bit pair of lanes at a time over the
// whole run. Each tracker follows the lane rule: a branch-free update of both
// lanes (take the new value where it is at least as extreme, else age the
// trail), the lanes whose extreme left the window with this bar (a mask
// taken before the update) rescanned over their own window, the rescan
// overriding the update.
//
// Rescans, though, come at random bars (on a random walk some 0.7 per lane
// and bar over the six trackers), and each costs a mispredicted branch and a
// pass over its window. So beside each tracker the kernel keeps, for the
// pair, what rolling_extreme::Pass keeps for one series: the window split
// into blocks of its span, the newest extreme of each block's prefix up to
// the bar and of the previous block's suffixes, which give every window's
// extreme and its newest position in O(1) without a data-dependent branch.
// On a window without NaN that is what every rescan form returns; and once a
// tracker agrees with it on one such window it agrees on every later one
// until a NaN comes (the update keeps the newest extreme), so the tracker is
// simply set from it, both lanes at once. A lane whose window holds a NaN,
// or whose tracker has not yet agreed, takes the lane rule itself, with its
// path's own rescan forms where the window holds a NaN. The bar's values are
// ichimoku::bar_values on the pair, so every lane rounds as the one-series
// path.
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
#include <limits>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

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

// The asset lanes: short trackers straight, medium blocks of 4, long blocks
// of 4 up to a long lookback of 30 and of 8 from 31 (the choice made once per
// call from the lookback alone).
template <std::size_t LongWidth>
struct AssetScans {
  using List = std::tuple<Straight<Lowest>, Straight<Highest>, Blocks<Lowest, 4>, Blocks<Highest, 4>,
                          Blocks<Lowest, LongWidth>, Blocks<Highest, LongWidth>>;
};
constexpr std::size_t asset_long_width(std::uint64_t long_lookback) { return long_lookback >= 31 ? 8 : 4; }

// The option lanes: every tracker as min_simd / max_simd rescan, straight up
// to a lookback of 13, blocks of 8 with the new value last from 14; each
// lane by its own lookback.
struct OptionScans {
  using List = std::tuple<min_simd::Side, max_simd::Side, min_simd::Side, max_simd::Side, min_simd::Side,
                          max_simd::Side>;
};

// ---- the kernel ------------------------------------------------------------

// The lookbacks of one lane: short, medium, long.
using Lookbacks = std::array<std::uint64_t, 3>;

inline Lookbacks lookbacks_of(const ichimoku::Periods& p) {
  return {ichimoku::short_window(p).second, ichimoku::medium_window(p).second, ichimoku::long_window(p).second};
}

namespace detail {

// Bit l set where lane l of the mask holds.
inline unsigned bits(v2m m) {
#if defined(__SSE2__)
  return static_cast<unsigned>(__builtin_ia32_movmskpd(reinterpret_cast<v2d>(m)));
#else
  return unsigned(m[0] != 0) | (unsigned(m[1] != 0) << 1);
#endif
}

template <std::size_t G>
constexpr unsigned kLaneBits = G == 2 ? 3u : 1u;

inline v2d splat2(double x) { return v2d{x, x}; }

// Lane g of v replaced by x.
inline v2d with_lane(v2d v, std::size_t g, double x) {
  const v2m lane = g == 0 ? v2m{-1, 0} : v2m{0, -1};
  return lane ? splat2(x) : v2d(v);
}

// Positions are bars counted from the run's first bar (the lookback before
// it negative). A window is clean when its series' last NaN lies before it.
inline constexpr double kNoNaN = -std::numeric_limits<double>::infinity();

// Where the G lanes (1 or 2) of one pass read: each lane's high and low at
// the run's first bar, and its lookbacks.
template <std::size_t G>
struct PassInputs {
  std::array<const double*, G> high{}, low{};
  std::array<Lookbacks, G> lookback{};
};

// One tracker of the pair beside its blocks: the tracker itself, the prefix
// of the current block (newest extreme up to the bar and its position), and
// per lane the suffixes of the previous block by offset (suffix[m]: newest
// extreme of offsets m .. span - 1; suffix[span] none, for a window that is
// the current block whole).
template <std::size_t G>
struct Blocked {
  v2d extreme, trail;
  v2d prefix, prefix_at;
  std::array<double*, G> suffix{}, suffix_at{};
};

// Per window, per lane: the span (lookback + 1) and the bar's offset in its
// block.
template <std::size_t G>
struct Blocking {
  std::array<std::size_t, G> span{}, offset{};
};

// The suffixes of the block that ended with the bar before t, positions
// t - span .. t - 1, for one lane or for both lanes of a pair at once (the
// asset lanes always reach a block's end together): values[g][0 .. span - 1]
// in, suffix[g][1 .. span - 1] out. Backward, only a strictly more extreme
// value replacing, so ties keep the newer; vector selections, not branches,
// as the data decide them.
template <class Policy, std::size_t L>
void build_suffixes(const std::array<const double*, L>& values, std::size_t span, double t,
                    const std::array<double*, L>& suffix, const std::array<double*, L>& suffix_at) {
  if (span < 2) return;
  auto at = [&](std::size_t m) {
    if constexpr (L == 2) return v2d{values[0][m], values[1][m]};
    else return splat2(values[0][m]);
  };
  v2d e = at(span - 1), q = splat2(t - 1.0), pos = q;
  for (std::size_t m = span - 1;; --m) {
    for (std::size_t g = 0; g < L; ++g) {
      suffix[g][m] = e[g];
      suffix_at[g][m] = q[g];
    }
    if (m == 1) break;
    pos -= 1.0;
    const v2d v = at(m - 1);
    const v2m take = Policy::beyond(v, e);
    e = take ? v : e;
    q = take ? pos : q;
  }
}

// The lane rule for the lanes of `lanes` (bits) of tracker I at bar t: the
// update, then the rescans of those whose extreme left, clean windows
// answered by the blocks (`oracle`, `oracle_trail`), others by the path's
// form.
template <std::size_t I, class Scan, std::size_t G>
void lane_rule(Blocked<G>& b, unsigned lanes, v2d x, v2d k, v2m clean, v2d oracle, v2d oracle_trail,
               const std::array<const double*, G>& now, const std::array<Lookbacks, G>& lookback, std::size_t t) {
  const v2m leaving = b.trail == k;
  v2m take;
  if constexpr (I % 2 == 0) take = x <= b.extreme;
  else take = x >= b.extreme;
  v2d e = take ? x : b.extreme;
  v2d r = take ? splat2(0.0) : b.trail + 1.0;
  for (std::size_t g = 0; g < G; ++g) {
    if (!(lanes & (1u << g)) || !leaving[g]) continue;
    if (clean[g]) {
      e = with_lane(e, g, oracle[g]);
      r = with_lane(r, g, oracle_trail[g]);
    } else {
      const std::uint64_t lb = lookback[g][I / 2];
      const Found f = Scan::rescan(std::span<const double>(now[g] + t - lb, lb + 1));
      e = with_lane(e, g, f.second);
      r = with_lane(r, g, static_cast<double>(lb - f.first));
    }
  }
  const v2m chosen = v2m{lanes & 1u ? -1 : 0, lanes & 2u ? -1 : 0};
  b.extreme = chosen ? e : b.extreme;
  b.trail = chosen ? r : b.trail;
}

// The pair's trackers over a whole run, the four lines of lane g going to
// out[4 g .. 4 g + 3]. Shared: every lane reads one series at one bar
// (option sets), so the bar is read once and broadcast.
template <class Scans, bool Shared, std::size_t G>
void walk_pass(const PassInputs<G> in, const std::array<double*, 4 * G> out, const std::size_t run,
               SimdState<G>& st) {
  using List = typename Scans::List;
  std::array<Blocked<G>, kTrackers> tr;
  std::array<Blocking<G>, 3> win;
  std::array<unsigned, kTrackers> synced{};  // lanes whose tracker holds the blocks' answer
  unsigned synced_all = 0;
  v2d k[3];
  std::size_t room = 0;
  for (std::size_t w = 0; w < 3; ++w) {
    k[w] = v2d{static_cast<double>(in.lookback[0][w]), static_cast<double>(in.lookback[G - 1][w])};
    for (std::size_t g = 0; g < G; ++g) {
      win[w].span[g] = in.lookback[g][w] + 1;
      // The run's first bar ends block 0, the first window whole.
      win[w].offset[g] = win[w].span[g] - 1;
      room += 4 * (win[w].span[g] + 1);
    }
  }
  std::vector<double> memory(room);
  double* next = memory.data();
  for (std::size_t i = 0; i < kTrackers; ++i) {
    Blocked<G>& b = tr[i];
    const bool is_min = i % 2 == 0;
    b.extreme = st.extreme[i].p[0];
    b.trail = st.trail[i].p[0];
    b.prefix = b.prefix_at = splat2(0.0);
    for (std::size_t g = 0; g < G; ++g) {
      const std::size_t span = win[i / 2].span[g];
      b.suffix[g] = next;
      b.suffix_at[g] = next + span + 1;
      next += 2 * (span + 1);
      b.suffix[g][span] = is_min ? Lowest::kNone : Highest::kNone;
      // Block 0's prefix: the first window, forward, a value at least as
      // extreme taking over (a NaN first value stays, and such a window is
      // never clean).
      const double* v = (is_min ? in.low[g] : in.high[g]) - (span - 1);
      double e = v[0], q = -static_cast<double>(span - 1);
      for (std::size_t j = 1; j < span; ++j) {
        const bool take = is_min ? Lowest::at_least(v[j], e) : Highest::at_least(v[j], e);
        e = take ? v[j] : e;
        q = take ? static_cast<double>(j) - static_cast<double>(span - 1) : q;
      }
      b.prefix = with_lane(b.prefix, g, e);
      b.prefix_at = with_lane(b.prefix_at, g, q);
    }
  }
  // The newest NaN of each lane's highs and lows before the run, as far back
  // as the long window reaches.
  v2d nan_high = splat2(kNoNaN), nan_low = splat2(kNoNaN);
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t j = in.lookback[g][2]; j >= 1; --j) {
      const std::ptrdiff_t back = -static_cast<std::ptrdiff_t>(j);
      if (in.high[g][back] != in.high[g][back]) nan_high = with_lane(nan_high, g, static_cast<double>(back));
      if (in.low[g][back] != in.low[g][back]) nan_low = with_lane(nan_low, g, static_cast<double>(back));
    }
  }

  // Window W at bar t: the blocks move on (a lane ending a block takes that
  // block's suffixes and restarts its prefix at the bar, the others extend
  // their prefix), the blocks answer for the window (the previous block's
  // suffix from the window's start, and the prefix, which wins a tie as the
  // newer), and both trackers take the answer (Fast: every lane clean and
  // synced) or the lane rule.
  auto window = [&]<std::size_t W, bool Fast>(v2d low, v2d high, v2d at, std::size_t t)
                    __attribute__((always_inline)) {
    Blocked<G>& lo = tr[2 * W];
    Blocked<G>& hi = tr[2 * W + 1];
    Blocking<G>& bw = win[W];
    if (t != 0) {
      const v2m take_lo = low <= lo.prefix, take_hi = high >= hi.prefix;
      lo.prefix = take_lo ? low : lo.prefix;
      lo.prefix_at = take_lo ? at : lo.prefix_at;
      hi.prefix = take_hi ? high : hi.prefix;
      hi.prefix_at = take_hi ? at : hi.prefix_at;
      unsigned ends = 0;
      for (std::size_t g = 0; g < G; ++g)
        if (++bw.offset[g] == bw.span[g]) ends |= 1u << g;
      if (ends != 0) [[unlikely]] {
        const double bar_at = static_cast<double>(t);
        if (G == 2 && ends == 3u && bw.span[0] == bw.span[G - 1]) {
          const std::size_t span = bw.span[0];
          build_suffixes<Lowest, 2>({in.low[0] + t - span, in.low[G - 1] + t - span}, span, bar_at,
                                    {lo.suffix[0], lo.suffix[G - 1]}, {lo.suffix_at[0], lo.suffix_at[G - 1]});
          build_suffixes<Highest, 2>({in.high[0] + t - span, in.high[G - 1] + t - span}, span, bar_at,
                                     {hi.suffix[0], hi.suffix[G - 1]}, {hi.suffix_at[0], hi.suffix_at[G - 1]});
        } else {
          for (std::size_t g = 0; g < G; ++g) {
            if (!(ends & (1u << g))) continue;
            const std::size_t span = bw.span[g];
            build_suffixes<Lowest, 1>({in.low[g] + t - span}, span, bar_at, {lo.suffix[g]}, {lo.suffix_at[g]});
            build_suffixes<Highest, 1>({in.high[g] + t - span}, span, bar_at, {hi.suffix[g]}, {hi.suffix_at[g]});
          }
        }
        for (std::size_t g = 0; g < G; ++g) {
          if (!(ends & (1u << g))) continue;
          bw.offset[g] = 0;
          lo.prefix = with_lane(lo.prefix, g, low[g]);
          lo.prefix_at = with_lane(lo.prefix_at, g, bar_at);
          hi.prefix = with_lane(hi.prefix, g, high[g]);
          hi.prefix_at = with_lane(hi.prefix_at, g, bar_at);
        }
      }
    }
    auto answer = [&](const Blocked<G>& b, bool is_min, v2d& value, v2d& trail) __attribute__((always_inline)) {
      v2d s, s_at;
      if constexpr (G == 2) {
        s = v2d{b.suffix[0][bw.offset[0] + 1], b.suffix[1][bw.offset[1] + 1]};
        s_at = v2d{b.suffix_at[0][bw.offset[0] + 1], b.suffix_at[1][bw.offset[1] + 1]};
      } else {
        s = splat2(b.suffix[0][bw.offset[0] + 1]);
        s_at = splat2(b.suffix_at[0][bw.offset[0] + 1]);
      }
      const v2m older = is_min ? s < b.prefix : s > b.prefix;
      value = older ? s : b.prefix;
      trail = at - (older ? s_at : b.prefix_at);
    };
    v2d lo_value, lo_trail, hi_value, hi_trail;
    answer(lo, true, lo_value, lo_trail);
    answer(hi, false, hi_value, hi_trail);
    if constexpr (Fast) {
      lo.extreme = lo_value;
      lo.trail = lo_trail;
      hi.extreme = hi_value;
      hi.trail = hi_trail;
    } else {
      auto settle = [&]<std::size_t I>(std::integral_constant<std::size_t, I>, Blocked<G>& b, v2d x, v2d value,
                                       v2d trail, v2d nan) {
        const v2m clean = nan < at - k[W];
        const unsigned ok = bits(clean) & synced[I];
        const v2m ok_lanes = v2m{ok & 1u ? -1 : 0, ok & 2u ? -1 : 0};
        b.extreme = ok_lanes ? value : b.extreme;
        b.trail = ok_lanes ? trail : b.trail;
        const unsigned rule = ~ok & kLaneBits<G>;
        if (rule == 0) return;
        lane_rule<I, std::tuple_element_t<I, List>, G>(b, rule, x, k[W], clean, value, trail,
                                                       I % 2 == 0 ? in.low : in.high, in.lookback, t);
        const v2m agree = (reinterpret_cast<v2m>(b.extreme) == reinterpret_cast<v2m>(value)) & (b.trail == trail);
        synced[I] = bits(clean & agree) & kLaneBits<G>;
      };
      settle(std::integral_constant<std::size_t, 2 * W>{}, lo, low, lo_value, lo_trail, nan_low);
      settle(std::integral_constant<std::size_t, 2 * W + 1>{}, hi, high, hi_value, hi_trail, nan_high);
    }
  };

  // Bar t's four values, every tracker advanced. The long windows hold the
  // others, so they alone say whether every window is clean.
  const v2d long_lookback = k[2];
  auto bar = [&](v2d high, v2d low, std::size_t t) __attribute__((always_inline)) {
    const v2d at = splat2(static_cast<double>(t));
    nan_low = low != low ? at : nan_low;
    nan_high = high != high ? at : nan_high;
    const v2d start = at - long_lookback;
    const unsigned clean = bits((nan_low < start) & (nan_high < start)) & kLaneBits<G>;
    if (synced_all == kLaneBits<G> && clean == kLaneBits<G>) [[likely]] {
      window.template operator()<0, true>(low, high, at, t);
      window.template operator()<1, true>(low, high, at, t);
      window.template operator()<2, true>(low, high, at, t);
    } else {
      window.template operator()<0, false>(low, high, at, t);
      window.template operator()<1, false>(low, high, at, t);
      window.template operator()<2, false>(low, high, at, t);
      synced_all = synced[0] & synced[1] & synced[2] & synced[3] & synced[4] & synced[5];
    }
    const auto lanes = [](v2d v) { return Lanes<2>{{v}}; };
    return ichimoku::bar_values(lanes(tr[0].extreme), lanes(tr[1].extreme), lanes(tr[2].extreme),
                                lanes(tr[3].extreme), lanes(tr[4].extreme), lanes(tr[5].extreme));
  };

  std::size_t t = 0;
  if constexpr (G == 2) {
    // Two bars at a time: one 16-byte load holds a lane's two bars, two
    // shuffles turn two lanes' loads into a pair per bar, and back for the
    // stores.
    for (; t + 2 <= run; t += 2) {
      v2d h0, h1, l0, l1;
      if constexpr (Shared) {
        h0 = splat2(in.high[0][t]);
        h1 = splat2(in.high[0][t + 1]);
        l0 = splat2(in.low[0][t]);
        l1 = splat2(in.low[0][t + 1]);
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
      high = splat2(in.high[0][t]);
      low = splat2(in.low[0][t]);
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

  for (std::size_t i = 0; i < kTrackers; ++i) {
    st.extreme[i].p[0] = tr[i].extreme;
    st.trail[i].p[0] = tr[i].trail;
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
    if (run != 0) detail::walk_pass<Scans, Shared, G>(in, out, run, s);
    s.write_states(states.subspan(j, G));
  }
}

}  // namespace orvik::indicators::simd_indicators::ichimoku_simd
