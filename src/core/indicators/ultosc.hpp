#pragma once
// Ultimate oscillator: buying pressure over true range in a short, a medium
// and a long window, weighted 4:2:1. One ring of `long` slots per series
// serves all three windows; the short and medium windows look back into it,
// and all six sums run. Each window's sums watch the pressures and ranges they
// take in, and are taken afresh from the ring where everything the window
// still holds is far below the largest of them (window_watch.hpp).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "json/lanes.hpp"
#include "ring_buffer/multi_buffer/multi_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::ultosc {

using numeric::Lanes;

constexpr std::size_t kInputs = 3;   // high, low, close
constexpr std::size_t kOptions = 3;  // short, medium, long period

struct State {
  // Lane 0: buying pressure, lane 1: true range; capacity = long period.
  ring_buffer::multi_buffer::multi_buffer::MultiBuffer<double, 2> buffer;
  Lanes<2> bp_sums_2x = Lanes<2>::zero();  // (short, medium)
  Lanes<2> tr_sums_2x = Lanes<2>::zero();  // (short, medium)
  double bp_long_sum = 0.0;
  double tr_long_sum = 0.0;
  double prev_close = 0.0;
  // What each window's sums took in since they were last taken afresh.
  struct Watches {
    window_watch::Watch short_window, medium_window, long_window;
    // A state saved before the watches existed has none (json_complete).
    static constexpr bool json_optional = true;
    ORVIK_JSON_RECORD(Watches, short_window, medium_window, long_window)
  } watches;

  // An empty ring, its sums 0 and nothing taken in.
  static State make(std::uint64_t capacity, double first_close);

  // Seeds over bars 1..long (bar 0 only supplies the first previous close):
  // the oscillator of bar long goes to osc[0], the true range and buying
  // pressure of bar j to tr[j - 1] and bp[j - 1] where those are not empty.
  // The series hold at least long + 1 bars, long >= 1.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, const std::array<std::uint64_t, 3>& periods,
                          std::span<double> osc, std::span<double> tr, std::span<double> bp);

  // Window `window`'s watch (0 short, 1 medium, 2 long).
  window_watch::Watch& watch(std::size_t window) {
    window_watch::Watch* const all[3] = {&watches.short_window, &watches.medium_window, &watches.long_window};
    return *all[window];
  }

  ORVIK_JSON_RECORD(State, buffer, bp_sums_2x, tr_sums_2x, bp_long_sum, tr_long_sum, prev_close, watches)
};

// The step, written once over the number type T (double, or Lanes<K> in the
// batch kernels), so that every lane rounds as the one-series path.

template <class T>
struct Pressure {
  T bp, tr;
};

// A bar's buying pressure and true range against the previous close: the
// true low and high are the bar's own where the previous close is NaN. A NaN
// low or high is NaN, not the previous close: in its place the close could
// lie below the true low (a negative pressure) or above the true high (more
// pressure than range), and the oscillator left [0, 100] for as long as the
// bar stayed in the windows (−83 after one missing low).
//
// Which side bounds the range changes at random: blends, not branches. On
// plain doubles both bounds take one compare and one blend: the high's test
// negated into the low's (−high ≥ −prev exactly where high ≤ prev, NaN
// failing both), so that one pair takes both, where scalar blends go through
// the integer registers. A NaN previous close fails either test, which
// leaves the bar's own high and low.
template <class T>
inline Pressure<T> pressure(const T& high, const T& low, const T& close, const T& prev_close) {
  T true_low, true_high;
  if constexpr (std::is_same_v<T, double>) {
    using v2d = numeric::v2d;
    const v2d bar{low, -high};
    const v2d prev{prev_close, -prev_close};
    const v2d bound = bar >= prev ? prev : bar;
    true_low = bound[0];
    true_high = -bound[1];
  } else {
    using numeric::blend;
    const auto no_prev = prev_close != prev_close;
    true_low = blend((!(low >= prev_close)) | no_prev, low, prev_close);
    true_high = blend((!(high <= prev_close)) | no_prev, high, prev_close);
  }
  return {close - true_low, true_high - true_low};
}

// What a bar takes into the sums as the watches see it (window_watch.hpp):
// the larger magnitude of its pressure and its range, NaN where either is.
template <class T>
[[gnu::always_inline]] inline T magnitude(const Pressure<T>& p) {
  using numeric::abs;
  return window_watch::larger(abs(p.bp), abs(p.tr));
}

// The same from the bar's prices, four bars to a Quad: the processor's min
// and max bound the bar where `pressure` blends, which differs only in the
// sign of a zero, so the magnitude is that of the pressure's values.
template <class T>
[[gnu::always_inline]] inline T magnitude(const T& high, const T& low, const T& close, const T& prev_close) {
  using numeric::max_or_second;
  using numeric::min_or_second;
  const T true_low = min_or_second(prev_close, low), true_high = max_or_second(prev_close, high);
  return magnitude(Pressure<T>{close - true_low, true_high - true_low});
}

// The six window sums. Each moves by the difference of the entering and the
// leaving value, the difference formed first.
template <class T>
struct Sums {
  T bp_short, bp_medium, bp_long, tr_short, tr_medium, tr_long;

  // The bar `in` enters; short, medium and long are the values written that
  // many bars before it (zeros where a window is not yet full).
  void move(const Pressure<T>& in, const Pressure<T>& short_out, const Pressure<T>& medium_out,
            const Pressure<T>& long_out) {
    bp_short = bp_short + (in.bp - short_out.bp);
    bp_medium = bp_medium + (in.bp - medium_out.bp);
    bp_long = bp_long + (in.bp - long_out.bp);
    tr_short = tr_short + (in.tr - short_out.tr);
    tr_medium = tr_medium + (in.tr - medium_out.tr);
    tr_long = tr_long + (in.tr - long_out.tr);
  }

  // The oscillator of the sums as they stand: the short and medium sums
  // scaled before they are divided, the long ratio added last. No guard: a
  // zero true-range sum gives the IEEE result (0 / 0 on a still window).
  // A bar's pressure lies within its true range wherever its close lies
  // within its high and low; where it does not (a high below the low, a
  // close beyond the bar), or the sums' residue carried a ratio past 1, the
  // value is brought back within [0, 100]. A NaN stays NaN.
  T value() const {
    // The medium and short ratios go through the divider as one pair, each
    // rounded as on its own.
    const auto [medium, short_ratio] =
        numeric::divide_pair(2.0 * bp_medium, tr_medium, 4.0 * bp_short, tr_short);
    return missing_bars::within((bp_long / tr_long + (medium + short_ratio)) * 14.285714285714286, 0.0, 100.0);
  }

  // The sum of series `series` (0 the buying pressure, 1 the true range)
  // over window `window` (0 short, 1 medium, 2 long).
  T& sum(std::size_t series, std::size_t window) {
    T* const all[2][3] = {{&bp_short, &bp_medium, &bp_long}, {&tr_short, &tr_medium, &tr_long}};
    return *all[series][window];
  }

  auto fields() { return std::tie(bp_short, bp_medium, bp_long, tr_short, tr_medium, tr_long); }
};

// The sums of a window taken afresh from its `p` values, value(j) the j-th
// oldest: added oldest first from 0, as the seeding adds them while the ring
// fills (where the slots leaving are not yet written and hold 0). Over
// double, or lanes (value(j) a Pressure<T>), lane by lane.
template <class T = double, class Value>
[[gnu::always_inline]] inline Pressure<T> fresh_sums(std::uint64_t p, Value&& value) {
  Pressure<T> s{numeric::splat<T>(0.0), numeric::splat<T>(0.0)};
  window_watch::afresh_each(0, p, [&](std::uint64_t j) {
    const Pressure<T> v = value(j);
    s.bp = s.bp + v.bp;
    s.tr = s.tr + v.tr;
  });
  return s;
}

// Bar i of the three windows over entries term(i) (a Pressure<double>),
// `in` = term(i) the one entering: the windows in `fresh` summed afresh
// over their window after it, oldest first, the others slid as `move`
// slides them; the bar's oscillator into *osc (unless null).
template <class Term>
[[gnu::always_inline]] inline void one_bar(Sums<double>& sums, const std::array<std::uint64_t, 3>& periods,
                                           unsigned fresh, std::ptrdiff_t i, const Pressure<double>& in,
                                           const Term& term, double* osc) {
  // Each window by its constant index (window_watch::each_index), so that
  // its sums stay in registers for the oscillator's paired loads.
  window_watch::each_index<3>([&]<std::size_t W>(std::integral_constant<std::size_t, W>) __attribute__((always_inline)) {
    const std::uint64_t p = periods[W];
    const auto span = static_cast<std::ptrdiff_t>(p);
    double& sum_bp = sums.sum(0, W);
    double& sum_tr = sums.sum(1, W);
    if (((fresh >> W) & 1u) != 0) {
      const Pressure<double> f = fresh_sums(p, [&](std::uint64_t q) {
        return q + 1 == p ? in : term(i + 1 - span + static_cast<std::ptrdiff_t>(q));
      });
      sum_bp = f.bp;
      sum_tr = f.tr;
    } else {
      const Pressure<double> out = term(i - span);
      sum_bp = sum_bp + (in.bp - out.bp);
      sum_tr = sum_tr + (in.tr - out.tr);
    }
  });
  if (osc != nullptr) *osc = sums.value();
}

// Of four bars i .. i + 3, the windows each sums afresh: bit q of lanes[W]
// set where window W's sums at bar i + q are taken afresh over its window
// after that bar (a bar through the rule's events), the others slid.
struct FourFresh {
  std::array<unsigned, 3> lanes;
};

// Bars i .. i + 3 of the three windows over entries four(i) (a
// Pressure<numeric::Quad> of four bars), `in` = four(i) those entering: the
// windows in `fresh` (a mask of windows, for all four bars, or FourFresh,
// bar by bar) summed afresh side by side from 0, oldest first, as
// fresh_sums adds them, the others slid, their sums' additions bar by bar
// as `move` adds them; the four bars' oscillator into osc (unless null),
// four bars to each operation, as Sums::value forms it (a bar at a time its
// three divisions took two turns of the divider, four bars' take three). A
// window taken afresh at some of the four bars takes all four fresh sums
// side by side and slides between them: through the rule one bar at a time
// (a window of zeros every few bars on sparse series), each bar took its
// three divisions alone.
template <class Four, class Fresh = unsigned>
[[gnu::always_inline]] inline void four_bars(Sums<double>& sums, const std::array<std::uint64_t, 3>& periods,
                                             const Fresh& fresh, std::ptrdiff_t i, const Pressure<numeric::Quad>& in,
                                             const Four& four, double* osc) {
  using numeric::Quad;
  std::array<Quad, 3> sums_bp, sums_tr;
  // Each window by its constant index, so that its sums stay in registers
  // for the quotients.
  window_watch::each_index<3>([&]<std::size_t W>(std::integral_constant<std::size_t, W>) __attribute__((always_inline)) {
    const std::uint64_t p = periods[W];
    double& sum_bp = sums.sum(0, W);
    double& sum_tr = sums.sum(1, W);
    const auto afresh = [&]() __attribute__((always_inline)) {
      Pressure<Quad> f{Quad::splat(0.0), Quad::splat(0.0)};
      for (std::uint64_t age = p - 1; age > 0; --age) {
        const Pressure<Quad> t = four(i - static_cast<std::ptrdiff_t>(age));
        f.bp = f.bp + t.bp;
        f.tr = f.tr + t.tr;
      }
      f.bp = f.bp + in.bp;
      f.tr = f.tr + in.tr;
      return f;
    };
    // Bar by bar, slid where bit q of `lanes` is clear, else f's.
    const auto slid = [&](unsigned lanes, const Pressure<Quad>& f) __attribute__((always_inline)) {
      const Pressure<Quad> out = four(i - static_cast<std::ptrdiff_t>(p));
      const Quad dbp = in.bp - out.bp, dtr = in.tr - out.tr;
      std::array<double, 4> xbp, xtr;
      window_watch::each_index<4>([&](const auto q) __attribute__((always_inline)) {
        if (((lanes >> q) & 1u) != 0) {
          sum_bp = f.bp[q];
          sum_tr = f.tr[q];
        } else {
          sum_bp = sum_bp + dbp[q];
          sum_tr = sum_tr + dtr[q];
        }
        xbp[q] = sum_bp;
        xtr[q] = sum_tr;
      });
      sums_bp[W] = numeric::quad_of(xbp);
      sums_tr[W] = numeric::quad_of(xtr);
    };
    const auto all_fresh = [&]() __attribute__((always_inline)) {
      const Pressure<Quad> f = afresh();
      sums_bp[W] = f.bp;
      sums_tr[W] = f.tr;
      sum_bp = f.bp[3];
      sum_tr = f.tr[3];
    };
    if constexpr (std::is_same_v<Fresh, FourFresh>) {
      const unsigned lanes = fresh.lanes[W];
      if (lanes == 15u) all_fresh();
      else if (lanes == 0u) slid(0u, in);
      else slid(lanes, afresh());
    } else {
      if (((fresh >> W) & 1u) != 0) all_fresh();
      else slid(0u, in);
    }
  });
  if (osc != nullptr) {
    const Quad medium = Quad::splat(2.0) * sums_bp[1] / sums_tr[1];
    const Quad short_ratio = Quad::splat(4.0) * sums_bp[0] / sums_tr[0];
    missing_bars::within((sums_bp[2] / sums_tr[2] + (medium + short_ratio)) * Quad::splat(14.285714285714286), 0.0,
                         100.0)
        .store(osc);
  }
}

// The windows a stretch's bars sum afresh where every bar's are the same
// (`windows`), as bars(s, from, to, fresh) takes them.
struct SameFresh {
  unsigned windows;
  unsigned four(std::size_t) const { return windows; }
  unsigned one(std::size_t) const { return windows; }
};

// The windows each bar of a chunk sums afresh, as its events name them
// (window_watch::through_events): those summed afresh at every bar, and at
// an event's bar the windows it takes afresh.
class ChunkFresh {
 public:
  ChunkFresh(const window_watch::Chunk& c, std::span<const window_watch::Event> events) : from_(c.from) {
    for (auto& w : bits_) w.fill(0);
    // The windows summed afresh at every bar change only where one takes
    // in a NaN: filled a stretch at a time, each event's own bit by bit
    // (on sparse series an event every few bars).
    unsigned every = c.every;
    std::size_t t = c.from;
    for (const window_watch::Event& ev : events) {
      if (ev.every != every) {
        fill(every, t, ev.bar);
        every = ev.every;
        t = ev.bar;
      }
      const std::size_t at = ev.bar - from_;
      for (unsigned f = ev.fresh; f != 0; f &= f - 1)
        bits_[static_cast<std::size_t>(std::countr_zero(f))][at / 64] |= std::uint64_t{1} << (at % 64);
    }
    fill(every, t, c.to);
  }
  // Bars j .. j + 3's, j a multiple of four bars from the chunk's first.
  FourFresh four(std::size_t j) const {
    const std::size_t at = j - from_;
    FourFresh f;
    for (std::size_t w = 0; w < 3; ++w) f.lanes[w] = static_cast<unsigned>(bits_[w][at / 64] >> (at % 64)) & 15u;
    return f;
  }
  unsigned one(std::size_t j) const {
    const std::size_t at = j - from_;
    unsigned f = 0;
    for (std::size_t w = 0; w < 3; ++w) f |= static_cast<unsigned>((bits_[w][at / 64] >> (at % 64)) & 1u) << w;
    return f;
  }

 private:
  // Bars [from, to) take the windows in `windows` afresh.
  void fill(unsigned windows, std::size_t from, std::size_t to) {
    for (std::size_t w = 0; w < 3; ++w) {
      if (((windows >> w) & 1u) == 0) continue;
      for (std::size_t a = from - from_, b = to - from_; a < b;) {
        const std::size_t lo = a % 64, hi = std::min<std::size_t>(64, lo + (b - a));
        const std::uint64_t upto = hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1;
        bits_[w][a / 64] |= upto & ~((std::uint64_t{1} << lo) - 1);
        a += hi - lo;
      }
    }
  }
  std::size_t from_;
  std::array<std::array<std::uint64_t, window_watch::Chunks::kChunk / 64>, 3> bits_;
};

namespace detail {

// A chunk's bars through its events in one call, four at a time as the
// plain bars go: one call of the careful bars for each stretch between
// events and one for each fresh bar, every few bars on sparse series, went
// a bar at a time (the fours of a stretch of a few bars straddle its ends).
// Out of line and unpacked as window_watch's stretches are.
#if defined(__clang__)
#define ORVIK_ULTOSC_UNPACKED
#else
#define ORVIK_ULTOSC_UNPACKED __attribute__((optimize("no-tree-slp-vectorize")))
#endif
template <class S, class Bars>
[[gnu::noinline, gnu::flatten]] ORVIK_ULTOSC_UNPACKED S event_bars(Bars bars, S s, const window_watch::Chunk c,
                                                                  std::span<const window_watch::Event> events) {
  return bars(s, c.from, c.to, ChunkFresh(c, events));
}
#undef ORVIK_ULTOSC_UNPACKED

}  // namespace detail

// Bars [0, n) through the rule of the three windows (watches[W], spans
// periods[W]), all reading the magnitudes `all` (window_watch::of): as
// window_watch::run<3, Order::after> runs them, each chunk before its
// decisions, but a chunk's events in one call of bars(s, from, to, fresh),
// `fresh` a ChunkFresh; else bars(s, from, to, SameFresh{windows}[, seen]).
// The decisions taken go into `record` where given; where `replay` is
// given they are its, recorded over the same magnitudes from the same
// watches and spans. `ahead`: every chunk decided before the loop runs it
// (a run that carries on one whose last chunk did not settle, unless it
// replays).
template <class S, class Of, class Bars>
S ruled(S s, const std::array<window_watch::Watch*, 3>& watches, const std::array<std::uint64_t, 3>& periods,
        std::size_t n, const Of& all, const Bars& bars, window_watch::Chunks::Script* record = nullptr,
        const window_watch::Chunks::Script* replay = nullptr, bool ahead = false) {
  namespace ww = window_watch;
  ww::Chunks chunks(n, ahead && replay == nullptr);
  const ww::Source source = ww::source_of(all);
  for (std::size_t k = 0; k < 3; ++k) chunks.add(*watches[k], periods[k], source);
  chunks.record(record);
  chunks.replay(replay);
  const auto plain = [bars]<class... Seen>(S k, std::size_t from, std::size_t to, Seen&... seen) {
    return bars(k, from, to, SameFresh{0u}, seen...);
  };
  const auto careful = [bars]<class... Seen>(S k, std::size_t from, std::size_t to, unsigned fresh, Seen&... seen) {
    return bars(k, from, to, SameFresh{fresh}, seen...);
  };
  struct Loop {
    decltype(plain) p;
    Bars b;
    S operator()(S x, std::size_t from, std::size_t to) const { return ww::detail::plain_stretch(p, x, from, to); }
    S operator()(S x, std::size_t from, std::size_t to, ww::Seen& seen) const {
      return ww::detail::plain_stretch(p, x, from, to, seen);
    }
    S operator()(S x, const ww::Chunk& c, std::span<const ww::Event> events) const {
      return detail::event_bars(b, x, c, events);
    }
  };
  s = ww::drive(
      chunks, s, Loop{plain, bars},
      [&]<class... Found>(S x, std::size_t from, std::size_t to, unsigned every, Found&... seen) {
        return ww::detail::every_stretch(careful, x, from, to, every, 0u, seen...);
      },
      [&](S x, std::size_t t, unsigned fresh) { return ww::detail::every_stretch(careful, x, t, t, 0u, fresh); });
  for (std::size_t k = 0; k < 3; ++k) *watches[k] = chunks.watch(k);
  return s;
}

// m bars of a batch on state `s`, whose windows are (short, medium, the
// ring's capacity), as batch_indicator steps them: osc[i], tr[i] and bp[i],
// each unless null, take bar i's values.
void run_batch(State& s, std::uint64_t short_period, std::uint64_t medium_period, const double* high,
               const double* low, const double* close, std::size_t m, double* osc, double* tr, double* bp);

// The sums of a state, and back.
Sums<double> sums_of(const State& s);
void set_sums(State& s, const Sums<double>& sums);

// The oscillator of the state's sums (the ring must be full).
inline double value(const State& s) { return sums_of(s).value(); }

// What the watches of a run from state `s` read (window_watch.hpp), for the
// one-series run and the asset lanes alike: bar i's magnitude from its
// prices and the close before it, bar 0 against the close carried in, the
// bars before the run from the ring (which must hold them until the
// decision has read them).
inline auto watched(const State& s, const double* high, const double* low, const double* close) {
  const double* const ring_bp = s.buffer.vals[0].data();
  const double* const ring_tr = s.buffer.vals[1].data();
  const std::uint64_t cap = s.buffer.capacity, first_slot = s.buffer.index;
  const double first_prev = s.prev_close;
  const auto earlier = [=](std::int64_t i) {
    if (i == 0) return magnitude(high[0], low[0], close[0], first_prev);
    const std::uint64_t at = window_age::slot_back(first_slot, cap, static_cast<std::uint64_t>(-i) - 1);
    return magnitude(Pressure<double>{ring_bp[at], ring_tr[at]});
  };
  const auto of_bar = [](const auto& x) { return magnitude(x[0], x[1], x[2], x[3]); };
  return window_watch::of(of_bar, std::array<const double*, 4>{high, low, close, close - 1}, earlier, 1);
}

struct IndicatorState {
  State state;
  std::pair<std::uint64_t, std::uint64_t> periods;  // (short, medium); long is the ring's capacity

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step indexes the ring with its position and the two periods: the
  // lanes must hold `capacity` slots, the positions lie below it, and
  // 1 <= short <= medium <= capacity.
  std::optional<std::string> validate() const;
  // A state saved without the windows' watches: each window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, periods)
};

// Short >= 1, short <= medium <= long, on the doubles; a NaN period fails.
bool valid_options(const std::array<double, kOptions>& options);

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The shortest series the options accept, long + 1 saturating.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[2]), 1);
}

}  // namespace orvik::indicators::ultosc
