#include "indicators/vidya.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common.hpp"
#include "fault.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::vidya {

State State::init_state(std::uint64_t s, std::uint64_t l, std::span<const double> x, double alpha,
                        const Lines& out) {
  const double m_s = 1.0 / static_cast<double>(s);
  const double m_l = 1.0 / static_cast<double>(l);
  struct Warm {
    double sum_s = 0.0, sq_s = 0.0, sum_f = 0.0, sq_f = 0.0;
    Stillness<double> still;
  };
  Warm w{.still = {x[0], 0.0}};
  for (std::uint64_t k = 0; k < s; ++k) {
    w.still.next(x[k], static_cast<double>(s));
    const double sq = x[k] * x[k];
    w.sum_f = w.sum_f + x[k];
    w.sq_f = w.sq_f + sq;
    w.sum_s = w.sum_s + x[k];
    w.sq_s = w.sq_s + sq;
  }
  // The short window slides over the rest of the warm-up, and forgets a
  // value far larger than the rest as the run does (window_watch.hpp): bar
  // j of its slide is x[s + j].
  const auto bar = [&](Warm& c, std::uint64_t k, bool afresh) {
    const bool short_flat = c.still.next(x[k], static_cast<double>(s));
    const double sq = x[k] * x[k];
    c.sum_f = c.sum_f + x[k];
    c.sq_f = c.sq_f + sq;
    if (afresh) {
      const stddev::State fresh = stddev::State::rounded_sums(x.subspan(k - s + 1, s));
      c.sum_s = fresh.sum;
      c.sq_s = fresh.sum_sq;
    } else {
      const double o = x[k - s];
      c.sum_s = c.sum_s + (x[k] - o);
      c.sq_s = c.sq_s + (sq - o * o);
    }
    const double mean = m_s * c.sum_s;
    if (!out[1].empty()) out[1][k - s] = mean;
    if (!out[3].empty()) out[3][k - s] = stddev::deviation_of(c.sq_s * m_s - mean * mean, short_flat);
  };
  window_watch::Watch short_watch = stddev::State::watch_of(x.first(s));
  w = window_watch::run(
      w, short_watch, s, l - s, window_watch::Values{x.data() + s},
      [&](Warm c, std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) bar(c, s + j, false);
        return c;
      },
      [&](Warm c, std::size_t j) {
        bar(c, s + j, true);
        return c;
      });
  const double sum_s = w.sum_s, sq_s = w.sq_s, sum_f = w.sum_f, sq_f = w.sq_f;
  const Stillness<double>& still = w.still;

  const double mean_f = sum_f * m_l;
  const double dev_l = stddev::deviation_of(sq_f * m_l - mean_f * mean_f, still.same >= static_cast<double>(l));
  double ratio = 0.0;
  if (dev_l != 0.0) {
    const double mean_s = sum_s * m_s;
    ratio = stddev::deviation_of(sq_s * m_s - mean_s * mean_s, still.same >= static_cast<double>(s)) / dev_l;
    if (std::isnan(ratio)) ratio = 0.0;
  }
  const double k0 = alpha * ratio;
  const double from_bars = (x[l - 1] - x[l - 2]) * k0 + x[l - 2];
  // A missing bar among the first l - 2 leaves the sums NaN for good, and the
  // factor of their NaN ratio 0: the average would hold at this finite value
  // for the rest of the series. From a missing bar on it is NaN, as the run
  // makes it where the bar comes later (and as the seed already is where the
  // bar is one of the last two).
  const bool missing = std::any_of(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(l),
                                   [](double v) { return std::isnan(v); });
  const double seed = missing && !std::isnan(from_bars) ? std::numeric_limits<double>::quiet_NaN() : from_bars;
  out[0][0] = seed;
  return {.short_state = {sum_s, sq_s, short_watch},
          .long_state = {sum_f, sq_f, stddev::State::watch_of(x.first(l))},
          .prev_vidya = seed};
}

IndicatorState IndicatorState::make(std::span<const double> x, const State& state, std::uint64_t s,
                                    std::uint64_t l, double m_s, double m_l, double alpha) {
  IndicatorState r;
  r.state = state;
  r.real.assign(x.end() - static_cast<std::ptrdiff_t>(l), x.end());
  r.periods = {s, l};
  r.multipliers = {m_s, m_l};
  r.alpha = alpha;
  return r;
}

types::Result<void> check_options(const std::array<double, 3>& o) {
  const double short_period = o[0], long_period = o[1], alpha = o[2];
  if (!(alpha > 0.0 && alpha < 1.0) || short_period < 1.0 || short_period >= long_period)
    return types::fail(types::IndicatorError::InvalidOptions);
  // The seed reads bars l - 2 and l - 1, and a NaN period has no window.
  if (!common::valid_period(short_period) || !(long_period >= 2.0))
    return types::fail(types::IndicatorError::InvalidOptions);
  return {};
}

std::array<std::size_t, 5> lengths(std::uint64_t s, std::uint64_t l, std::size_t n,
                                   indicator_types::OptionalOutputs flags) {
  const std::size_t short_cells = n - s, long_cells = n - l;
  return {n - l + 1, indicator_types::selected(flags, 0) ? short_cells : 0,
          indicator_types::selected(flags, 1) ? long_cells : 0, indicator_types::selected(flags, 2) ? short_cells : 0,
          indicator_types::selected(flags, 3) ? long_cells : 0};
}

namespace {

// What the run carries from bar to bar: the windows' sums and the average,
// without their watches (the run keeps those apart, window_watch::run), so
// that the out-of-line stretches take and hand back half the bytes a State
// would make them: a stretch taking windows afresh comes every few bars on
// sparse series.
struct Sums {
  double sum, sum_sq;
};
struct Running {
  Sums short_state, long_state;
  double prev_vidya;
  static Running of(const State& st) {
    return {{st.short_state.sum, st.short_state.sum_sq}, {st.long_state.sum, st.long_state.sum_sq}, st.prev_vidya};
  }
};
struct Carry {
  Running r;
  stillness::Count still;
};

// The bars of a chunk's events after which the windows in `bits` take their
// sums afresh, in order, for a loop that sums another window afresh at
// every bar: on a sparse series such a bar comes every few bars, and as a
// call of its own, the stretch between two of them another, it cost more
// in calls and in the sums' trips through memory than in arithmetic; the
// loop of the short window's stretch takes it in its stride instead.
struct Listed {
  const window_watch::Event* at = nullptr;
  const window_watch::Event* end = nullptr;
  unsigned bits = 0;
  // The next such bar, SIZE_MAX after the last.
  std::size_t next() {
    while (at != end && (at->fresh & bits) == 0) ++at;
    return at == end ? std::numeric_limits<std::size_t>::max() : at->bar;
  }
  // The windows in `bits` taken afresh after bar t, from the newest event.
  unsigned at_bar(std::size_t t) const {
    for (const window_watch::Event* e = end; e != at && e[-1].bar >= t;)
      if ((--e)->bar == t) return e->fresh & bits;
    return 0u;
  }
};

// Whether every event of the chunk leaves the windows in `every` summed
// afresh at every bar, as the chunk starts: then its bars are one stretch
// of those, the others' fresh bars listed among them.
inline bool one_every(const window_watch::Chunk& c, std::span<const window_watch::Event> events, unsigned every) {
  if (c.every != every) return false;
  for (const window_watch::Event& e : events)
    if (e.every != every) return false;
  return true;
}

// A chunk's bars through its events as the run would hand them to the
// loop: each stretch between events plain or careful, each event's fresh
// bar a careful stretch of its own.
template <class S, class Plain, class Careful>
[[gnu::always_inline]] inline S by_stretches(S c, const window_watch::Chunk& chunk,
                                             std::span<const window_watch::Event> events, Plain& plain,
                                             Careful& careful) {
  const auto slide = [&](S y, std::size_t from, std::size_t to) {
    return window_watch::detail::plain_stretch(plain, y, from, to);
  };
  const auto every = [&](S y, std::size_t from, std::size_t to, unsigned mask) {
    return window_watch::detail::every_stretch(careful, y, from, to, mask, 0u);
  };
  const auto fresh = [&](S y, std::size_t t, unsigned mask) {
    return window_watch::detail::every_stretch(careful, y, t, t, 0u, mask);
  };
  return window_watch::events_from(c, chunk.from, chunk, events, slide, every, fresh);
}

// Bar i, the windows in `fresh` (bit 0 the short one, bit 1 the long one)
// taken afresh after it.
template <bool Optional>
[[gnu::always_inline]] inline Carry careful(Carry c, const double* x, const Lines& lines, const std::uint64_t s,
                                            const std::uint64_t l, const double m_s, const double m_l,
                                            const double alpha, const double most, const std::size_t i,
                                            const unsigned fresh) {
  Running& r = c.r;
  const double v = x[l + i];
  const bool flat = c.still.next(v, l);
  const bool short_flat = c.still.same >= s;
  const auto window_of = [&](Sums& sums, std::uint64_t p, double oldest, bool afresh) {
    if (afresh) {
      const stddev::State f = stddev::State::rounded_sums({x + l + i - p + 1, p});
      sums.sum = f.sum;
      sums.sum_sq = f.sum_sq;
    } else {
      stddev::slide(sums, v, oldest);
    }
  };
  window_of(r.short_state, s, x[l + i - s], (fresh & 1u) != 0);
  window_of(r.long_state, l, x[i], (fresh & 2u) != 0);
  const stddev::Moments<double> sh = stddev::variance_of(r.short_state.sum, r.short_state.sum_sq, m_s);
  const stddev::Moments<double> lo = stddev::variance_of(r.long_state.sum, r.long_state.sum_sq, m_l);
  const auto [short_dev, long_dev] = stddev::deviations_of(sh.deviation, short_flat, lo.deviation, flat);
  r.prev_vidya = numeric::fma(v - r.prev_vidya, factor(short_dev, long_dev, alpha, most), r.prev_vidya);
  lines[0][i] = r.prev_vidya;
  if constexpr (Optional) {
    if (!lines[1].empty()) lines[1][i] = sh.mean;
    if (!lines[2].empty()) lines[2][i] = lo.mean;
    if (!lines[3].empty()) lines[3][i] = short_dev;
    if (!lines[4].empty()) lines[4][i] = long_dev;
  }
  return c;
}

}  // namespace

// The state, the stillness count, the pointers and the factors go by value, as
// parameters (a closure's captures live in memory): through references every
// output store might alias them, and the sums would make a round trip through
// memory on every bar. Whether any optional line is written is decided once.
// Where the watch of a window says so after a bar (window_watch::run), that
// window's sums are taken afresh as the seed takes them (plain additions
// from +0).
void run(State& st, std::span<const double> window, std::uint64_t s, std::uint64_t l, double m_s, double m_l,
         double alpha, const Lines& out) {
  // Bars [from, to); the windows in Fresh (bit 0 the short one, bit 1 the
  // long one) taken afresh after every bar, as `careful` takes them, its
  // bars still in pairs, the span of each such window (`s`, `l`) then a
  // constant (window_watch::by_span).
  const auto pass = []<bool Optional, unsigned Fresh>(Running r, stillness::Count still, const double* x,
                                                      const Lines& lines, const auto s, const auto l,
                                                      const double m_s, const double m_l, const double alpha,
                                                      const double most, const std::size_t from,
                                                      const std::size_t to, Listed listed) {
    // Only a stretch that sums the short window afresh takes listed bars.
    static_assert(Fresh == 1u || Fresh == 0u || Fresh == 3u);
    if constexpr (Fresh != 1u) (void)listed;
    double* const vidya = lines[0].data();
    double* const short_mean = lines[1].empty() ? nullptr : lines[1].data();
    double* const long_mean = lines[2].empty() ? nullptr : lines[2].data();
    double* const short_dev_line = lines[3].empty() ? nullptr : lines[3].data();
    double* const long_dev_line = lines[4].empty() ? nullptr : lines[4].data();
    // The sums run bar by bar; two bars' moments, roots and factors are then
    // taken as a pair of lanes, each lane rounded as the bar alone, and the
    // average carried through both. It restates `step` from its parts rather
    // than calling it: step takes one bar's roots and factor on their own.
    using Two = numeric::Lanes<2>;
    const Two short_f = Two::splat(m_s), long_f = Two::splat(m_l), alpha2 = Two::splat(alpha),
              most2 = Two::splat(most);
    namespace pairs = numeric::lane_pairs;
    // Bars i and i + 1 from their windows' sums after each, as pairs.
    const auto two_bars = [&](std::size_t i, const Two& short_sum, const Two& short_sq, const Two& long_sum,
                              const Two& long_sq, bool short_flat0, bool flat0, bool short_flat1, bool flat1)
                              __attribute__((always_inline)) {
      const stddev::Moments<Two> sh = stddev::variance_of(short_sum, short_sq, short_f);
      const stddev::Moments<Two> lo = stddev::variance_of(long_sum, long_sq, long_f);
      const auto [short_dev, long_dev] = stddev::deviations_of(
          sh.deviation, pairs::mask<2>(short_flat0, short_flat1), lo.deviation, pairs::mask<2>(flat0, flat1));
      const Two k = factor(short_dev, long_dev, alpha2, most2);
      r.prev_vidya = numeric::fma(x[l + i] - r.prev_vidya, k[0], r.prev_vidya);
      vidya[i] = r.prev_vidya;
      r.prev_vidya = numeric::fma(x[l + i + 1] - r.prev_vidya, k[1], r.prev_vidya);
      vidya[i + 1] = r.prev_vidya;
      if constexpr (Optional) {
        if (short_mean != nullptr) sh.mean.store(short_mean + i);
        if (long_mean != nullptr) lo.mean.store(long_mean + i);
        if (short_dev_line != nullptr) short_dev.store(short_dev_line + i);
        if (long_dev_line != nullptr) long_dev.store(long_dev_line + i);
      }
    };
    std::size_t i = from;
    // Two bars' windows side by side as a pair of lanes (lane 1's window one
    // value on from lane 0's, each value of both read in one load), for a
    // window summed afresh at every bar.
    struct Adjacent {
      const double* at;
      Two operator[](std::uint64_t k) const { return Two::load(at + k); }
    };
    if constexpr (Fresh == 3u) {
      // Both windows summed afresh at every bar, with no slide before.
      for (; i + 2 <= to; i += 2) {
        const bool flat0 = still.next(x[l + i], l);
        const bool short_flat0 = still.same >= s;
        const bool flat1 = still.next(x[l + i + 1], l);
        const bool short_flat1 = still.same >= s;
        const stddev::Sums<Two> sh = stddev::rounded_sums_over(Adjacent{x + l + i - s + 1}, s);
        const stddev::Sums<Two> lo = stddev::rounded_sums_over(Adjacent{x + i + 1}, l);
        r.short_state.sum = sh.sum[1];
        r.short_state.sum_sq = sh.sum_sq[1];
        r.long_state.sum = lo.sum[1];
        r.long_state.sum_sq = lo.sum_sq[1];
        two_bars(i, sh.sum, sh.sum_sq, lo.sum, lo.sum_sq, short_flat0, flat0, short_flat1, flat1);
      }
    } else if constexpr (Fresh == 1u) {
      // The short window summed afresh, both bars' sums as one pair; the
      // long one slides. The pairs run up to a listed bar, which goes bar by
      // bar as `careful` takes it (its long window taken afresh), with the
      // bar before it where the pairs leave that one over: the pairs
      // themselves never ask for one.
      std::size_t next = listed.next();
      for (;;) {
        const std::size_t stop = std::min(next, to);
        for (; i + 2 <= stop; i += 2) {
          const double v0 = x[l + i], v1 = x[l + i + 1];
          const stddev::Sums<Two> sh = stddev::rounded_sums_over(Adjacent{x + l + i - s + 1}, s);
          stddev::slide(r.long_state, v0, x[i]);
          const double long_sum = r.long_state.sum, long_sq = r.long_state.sum_sq;
          const bool flat0 = still.next(v0, l);
          const bool short_flat0 = still.same >= s;
          stddev::slide(r.long_state, v1, x[i + 1]);
          const bool flat1 = still.next(v1, l);
          const bool short_flat1 = still.same >= s;
          r.short_state.sum = sh.sum[1];
          r.short_state.sum_sq = sh.sum_sq[1];
          two_bars(i, sh.sum, sh.sum_sq, pairs::pair<2>(long_sum, r.long_state.sum),
                   pairs::pair<2>(long_sq, r.long_state.sum_sq), short_flat0, flat0, short_flat1, flat1);
        }
        if (i == to) break;
        // A bar left over before the listed one (or before `to`), then the
        // listed one.
        const std::size_t last = std::min(next, to - 1);
        for (; i <= last; ++i) {
          const Carry k = careful<Optional>(Carry{r, still}, x, lines, s, l, m_s, m_l, alpha, most, i,
                                            i == next ? 3u : 1u);
          r = k.r;
          still = k.still;
        }
        if (last == next) {
          ++listed.at;
          next = listed.next();
        }
      }
    } else {
      for (; i + 2 <= to; i += 2) {
        const double v0 = x[l + i], v1 = x[l + i + 1];
        stddev::slide(r.short_state, v0, x[l + i - s]);
        stddev::slide(r.long_state, v0, x[i]);
        const double short_sum = r.short_state.sum, short_sq = r.short_state.sum_sq;
        const double long_sum = r.long_state.sum, long_sq = r.long_state.sum_sq;
        const bool flat0 = still.next(v0, l);
        const bool short_flat0 = still.same >= s;
        stddev::slide(r.short_state, v1, x[l + i + 1 - s]);
        stddev::slide(r.long_state, v1, x[i + 1]);
        const bool flat1 = still.next(v1, l);
        const bool short_flat1 = still.same >= s;
        two_bars(i, pairs::pair<2>(short_sum, r.short_state.sum), pairs::pair<2>(short_sq, r.short_state.sum_sq),
                 pairs::pair<2>(long_sum, r.long_state.sum), pairs::pair<2>(long_sq, r.long_state.sum_sq),
                 short_flat0, flat0, short_flat1, flat1);
      }
    }
    // A stretch taking windows afresh is handed over in pairs of bars.
    ORVIK_ASSERT(Fresh == 0u || i == to, "an odd bar for the pairs that take a window afresh");
    if constexpr (Fresh == 0u)
      for (; i < to; ++i) {
        const double v = x[l + i];
        const bool flat = still.next(v, l);
        const Bar<double> b = step(r, v, x[l + i - s], x[i], m_s, m_l, alpha, most, still.same >= s, flat);
        vidya[i] = b.vidya;
        if constexpr (Optional) {
          if (short_mean != nullptr) short_mean[i] = b.short_mean;
          if (long_mean != nullptr) long_mean[i] = b.long_mean;
          if (short_dev_line != nullptr) short_dev_line[i] = b.short_dev;
          if (long_dev_line != nullptr) long_dev_line[i] = b.long_dev;
        }
      }
    return Carry{r, still};
  };
  const std::size_t bars = window.size() - l;
  const double most = ratio_bound(s, l);
  const double* const x = window.data();
  const bool optional = !out[1].empty() || !out[2].empty() || !out[3].empty() || !out[4].empty();
  const auto lines = [&]<bool Optional>() {
    std::array<window_watch::Watch, 2> watches = {st.short_state.watch, st.long_state.watch};
    // Set by `through` for a chunk run as one stretch of short windows
    // summed afresh: the bars after which the long one is.
    Listed listed;
    const auto plain = [&](Carry c, std::size_t from, std::size_t to) {
          // The plain stretches are a function of their own, compiled once:
          // they choose their instructions themselves.
          numeric::fma_chain::flattened([&] {
            c = pass.template operator()<Optional, 0u>(c.r, c.still, x, out, s, l, m_s, m_l, alpha, most, from, to,
                                                       Listed{});
          });
          return c;
        };
        // Bars taking some windows afresh, a stretch at a time. A window of
        // three or fewer values is summed afresh at every bar: those bars in
        // pairs, as the plain pass takes them, so that their roots and
        // divisions share instructions, and out of line as the plain
        // stretches are, choosing their instructions themselves. Where both
        // windows are that short, both spans are constants: one of the
        // three pairs 1 <= s < l <= 3.
    const auto careful_bars = [&](Carry c, std::size_t from, std::size_t to, unsigned fresh) {
          static_assert(window_watch::kShort == 3);
          const bool both = fresh == 3u && l <= window_watch::kShort;
          // A short window summed afresh at every bar is of at most kShort
          // values; a longer one taken afresh goes bar by bar.
          const bool short_every = fresh == 1u && s <= window_watch::kShort;
          const std::size_t pairs_end = short_every || both ? from + (to - from) / 2 * 2 : from;
          const auto paired = [&]<unsigned Fresh>(const auto s_span, const auto l_span)
                                  __attribute__((always_inline)) {
            c = pass.template operator()<Optional, Fresh>(c.r, c.still, x, out, s_span, l_span, m_s, m_l, alpha,
                                                          most, from, pairs_end, listed);
          };
          using One = std::integral_constant<std::uint64_t, 1>;
          using Two = std::integral_constant<std::uint64_t, 2>;
          using Three = std::integral_constant<std::uint64_t, 3>;
          if (pairs_end > from)
            numeric::fma_chain::flattened([&] {
              if (!both)
                switch (s) {
                  case 1: paired.template operator()<1u>(One{}, l); break;
                  case 2: paired.template operator()<1u>(Two{}, l); break;
                  default: paired.template operator()<1u>(Three{}, l); break;
                }
              else if (l == 2) paired.template operator()<3u>(One{}, Two{});
              else if (s == 1) paired.template operator()<3u>(One{}, Three{});
              else paired.template operator()<3u>(Two{}, Three{});
            });
          for (std::size_t i = pairs_end; i < to; ++i)
            c = careful<Optional>(c, x, out, s, l, m_s, m_l, alpha, most, i, fresh);
          return c;
        };
    // A chunk run again through its events: where the short window is
    // summed afresh at every bar throughout and the long one is longer, its
    // bars as one such stretch, the long window's fresh bars listed; else
    // the stretches and fresh bars one call each, as the run makes them.
    const auto through = [&](Carry c, const window_watch::Chunk& chunk,
                             std::span<const window_watch::Event> events) {
      if (l > window_watch::kShort && one_every(chunk, events, 1u)) {
        // Its pairs, then an odd last bar as a fresh bar of its own.
        const std::size_t even = chunk.from + (chunk.to - chunk.from) / 2 * 2;
        listed = {events.data(), events.data() + events.size(), 2u};
        c = window_watch::detail::every_stretch(careful_bars, c, chunk.from, even, 1u, 0u);
        const unsigned last = listed.at_bar(even);
        listed = {};
        if (even < chunk.to) c = window_watch::detail::every_stretch(careful_bars, c, even, even, 0u, 1u | last);
        return c;
      }
      return by_stretches(c, chunk, events, plain, careful_bars);
    };
    const Carry c = window_watch::run<2>(
        Carry{Running::of(st), stillness::Count::of(window.first(l))}, {&watches[0], &watches[1]}, {s, l}, bars,
        std::array<window_watch::Values, 2>{{{x + l}, {x + l}}}, plain, careful_bars, through);
    st.short_state = {c.r.short_state.sum, c.r.short_state.sum_sq, watches[0]};
    st.long_state = {c.r.long_state.sum, c.r.long_state.sum_sq, watches[1]};
    st.prev_vidya = c.r.prev_vidya;
  };
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    if (optional) lines.template operator()<true>();
    else lines.template operator()<false>();
  });
}

// Called only where a fused multiply-add is an instruction (vidya_simd.hpp):
// the baseline level does not compile it.
#if defined(__FMA__)
void run_pair(const std::array<State*, 2>& st, const std::array<const double*, 2>& window, std::size_t bars,
              std::uint64_t s, std::uint64_t l, double m_s, double m_l, double alpha,
              const std::array<Lines, 2>& out) {
  using T = numeric::Lanes<2>;
  struct Two {
    std::array<Carry, 2> lane;
  };
  const double most = ratio_bound(s, l);
  const double *const xa = window[0], *const xb = window[1];
  // Set by `through` for a chunk run as one stretch of short windows summed
  // afresh: the bars after which a long one is.
  Listed listed;
  // Bars [from, to) lane by lane as the one-series run takes a bar that
  // takes windows afresh, lane g's windows in bits 2g (the short one) and
  // 2g + 1 of `mask`.
  const auto apart = [&](Two c, std::size_t from, std::size_t to, unsigned mask) {
    for (std::size_t t = from; t < to; ++t)
      for (std::size_t g = 0; g < 2; ++g)
        c.lane[g] = careful<true>(c.lane[g], window[g], out[g], s, l, m_s, m_l, alpha, most, t, (mask >> (2 * g)) & 3u);
    return c;
  };
  // Bars [from, to) whose only windows taken afresh are the short ones, of
  // `span` values: both lanes' bars as the pair's lanes, each rounded as the
  // one-series bar, so that the two averages' chains of fused multiply-adds
  // run side by side where one series waits on its own.
  const auto paired = [&](Two c, std::size_t from, std::size_t to, const auto span) {
    const auto pair = [](double a, double b) {
      T v;
      v.p[0] = numeric::v2d{a, b};
      return v;
    };
    struct At {
      const double *a, *b;
      T operator[](std::uint64_t k) const {
        T v;
        v.p[0] = numeric::v2d{a[k], b[k]};
        return v;
      }
    };
    struct Long {
      T sum, sum_sq;
    } lo{pair(c.lane[0].r.long_state.sum, c.lane[1].r.long_state.sum),
         pair(c.lane[0].r.long_state.sum_sq, c.lane[1].r.long_state.sum_sq)};
    T prev = pair(c.lane[0].r.prev_vidya, c.lane[1].r.prev_vidya);
    stillness::Stillness<T> still{pair(c.lane[0].still.last, c.lane[1].still.last),
                                  pair(static_cast<double>(c.lane[0].still.same),
                                       static_cast<double>(c.lane[1].still.same))};
    const T ms = T::splat(m_s), ml = T::splat(m_l), al = T::splat(alpha), mo = T::splat(most),
            short_count = T::splat(static_cast<double>(s)), long_count = T::splat(static_cast<double>(l));
    std::array<std::array<double*, 5>, 2> line{};
    for (std::size_t g = 0; g < 2; ++g)
      for (std::size_t k = 0; k < 5; ++k) line[g][k] = out[g][k].empty() ? nullptr : out[g][k].data();
    stddev::Sums<T> sh{T::zero(), T::zero()};
    // Bar t from its short window's sums, v the value it takes in.
    // The listed bars (through), after which a lane's long window is taken
    // afresh as `careful` takes it.
    Listed ahead = listed;
    std::size_t next = ahead.next();
    // Bar t; `listed_bar` where it is the next listed bar (false at the
    // pairs' bars, which never ask).
    const auto bar_of = [&](std::size_t t, const T& v, const bool listed_bar) __attribute__((always_inline)) {
      stddev::slide(lo, v, pair(xa[t], xb[t]));
      if (listed_bar) {
        // Both lanes' windows summed at once, each lane rounded as its own.
        const unsigned f = ahead.at->fresh;
        const stddev::Sums<T> w = stddev::rounded_sums_over(At{xa + t + 1, xb + t + 1}, l);
        const auto taken = numeric::lane_pairs::mask<2>((f & 2u) != 0, (f & 8u) != 0);
        lo.sum = numeric::select(taken, w.sum, lo.sum);
        lo.sum_sq = numeric::select(taken, w.sum_sq, lo.sum_sq);
        ++ahead.at;
        next = ahead.next();
      }
      const auto flat = still.next(v, long_count);
      const auto short_flat = still.same >= short_count;
      const stddev::Moments<T> a = stddev::variance_of(sh.sum, sh.sum_sq, ms);
      const stddev::Moments<T> b = stddev::variance_of(lo.sum, lo.sum_sq, ml);
      const T short_dev = stddev::deviation_of(a.deviation, short_flat);
      const T long_dev = stddev::deviation_of(b.deviation, flat);
      prev = numeric::fma(v - prev, factor(short_dev, long_dev, al, mo), prev);
      const std::array<T, 5> bar = {prev, a.mean, b.mean, short_dev, long_dev};
#pragma GCC unroll 5
      for (std::size_t k = 0; k < 5; ++k)
        for (std::size_t g = 0; g < 2; ++g)
          if (line[g][k] != nullptr) line[g][k][t] = bar[k][g];
    };
    // Two bars at a time: their short windows are one run of span + 1
    // values, each value of it made a pair once, where each bar made its
    // own window's pairs.
    struct Run {
      const T* w;
      T operator[](std::uint64_t k) const { return w[k]; }
    };
    // One bar alone, its short window's values made pairs for it.
    const auto one_bar = [&](std::size_t t, const bool listed_bar) __attribute__((always_inline)) {
      sh = stddev::rounded_sums_over(At{xa + l + t + 1 - span, xb + l + t + 1 - span}, span);
      bar_of(t, pair(xa[l + t], xb[l + t]), listed_bar);
    };
    std::size_t t = from;
    for (;;) {
      const std::size_t stop = std::min(next, to);
      for (; t + 2 <= stop; t += 2) {
        constexpr std::uint64_t n = decltype(span)::value;
        std::array<T, n + 1> w;
        const At values{xa + l + t + 1 - span, xb + l + t + 1 - span};
#pragma GCC unroll 4
        for (std::size_t k = 0; k <= n; ++k) w[k] = values[k];
        sh = stddev::rounded_sums_over(Run{w.data()}, span);
        bar_of(t, w[n - 1], false);
        sh = stddev::rounded_sums_over(Run{w.data() + 1}, span);
        bar_of(t + 1, w[n], false);
      }
      if (t == to) break;
      // A bar left over before the listed one, or the listed one.
      one_bar(t, t == next);
      ++t;
    }
    for (std::size_t g = 0; g < 2; ++g) {
      Running& r = c.lane[g].r;
      if (to > from) {
        r.short_state.sum = sh.sum[g];
        r.short_state.sum_sq = sh.sum_sq[g];
      }
      r.long_state.sum = lo.sum[g];
      r.long_state.sum_sq = lo.sum_sq[g];
      r.prev_vidya = prev[g];
      c.lane[g].still = {still.last[g], static_cast<std::uint64_t>(still.same[g])};
    }
    return c;
  };
  std::array<window_watch::Watch, 4> watches = {st[0]->short_state.watch, st[0]->long_state.watch,
                                                st[1]->short_state.watch, st[1]->long_state.watch};
  // Each chunk decided before the pair runs it (Order::ahead): decided
  // after, over lanes of two series of 2,000 bars, the pair cost 1.08 of
  // each lane alone, decided before 0.93.
  const auto plain = [&](Two c, std::size_t from, std::size_t to) { return apart(c, from, to, 0u); };
  const auto careful_bars = [&](Two c, std::size_t from, std::size_t to, unsigned mask) {
    static_assert(window_watch::kShort == 3);
    if (mask != 0b0101u) return apart(c, from, to, mask);
    Two r;
    numeric::fma_chain::flattened([&] {
      switch (s) {
        case 1: r = paired(c, from, to, std::integral_constant<std::uint64_t, 1>{}); break;
        case 2: r = paired(c, from, to, std::integral_constant<std::uint64_t, 2>{}); break;
        default: r = paired(c, from, to, std::integral_constant<std::uint64_t, 3>{}); break;
      }
    });
    return r;
  };
  // A chunk run again through its events: where both short windows are
  // summed afresh at every bar throughout, its bars as one such stretch,
  // the long windows' fresh bars listed; else as the run makes them.
  const auto through = [&](Two c, const window_watch::Chunk& chunk, std::span<const window_watch::Event> events) {
    if (one_every(chunk, events, 0b0101u)) {
      listed = {events.data(), events.data() + events.size(), 0b1010u};
      c = window_watch::detail::every_stretch(careful_bars, c, chunk.from, chunk.to, 0b0101u, 0u);
      listed = {};
      return c;
    }
    return by_stretches(c, chunk, events, plain, careful_bars);
  };
  const Two c = window_watch::run<4>(
      Two{{Carry{Running::of(*st[0]), stillness::Count::of({xa, l})},
           Carry{Running::of(*st[1]), stillness::Count::of({xb, l})}}},
      {&watches[0], &watches[1], &watches[2], &watches[3]}, {s, l, s, l}, bars,
      std::array<window_watch::Values, 4>{{{xa + l}, {xa + l}, {xb + l}, {xb + l}}}, plain, careful_bars, through);
  for (std::size_t g = 0; g < 2; ++g) {
    st[g]->short_state = {c.lane[g].r.short_state.sum, c.lane[g].r.short_state.sum_sq, watches[2 * g]};
    st[g]->long_state = {c.lane[g].r.long_state.sum, c.lane[g].r.long_state.sum_sq, watches[2 * g + 1]};
    st[g]->prev_vidya = c.lane[g].r.prev_vidya;
  }
}
#endif

namespace {

// `line` from cell `from`, or empty when not selected.
std::span<double> from(indicator_types::Line& line, std::size_t from) {
  return line.empty() ? std::span<double>() : std::span<double>(line).subspan(from);
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 3>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (auto ok = check_options(options); !ok) return types::fail(ok.error());
  const std::uint64_t s = common::to_count(options[0]), l = common::to_count(options[1]);
  const std::span<const double> x = inputs[0];
  if (x.size() < l) return types::fail(types::IndicatorError::NotEnoughData);
  const double m_s = 1.0 / static_cast<double>(s), m_l = 1.0 / static_cast<double>(l), alpha = options[2];

  indicator_types::Outputs lines(5);
  const auto len = lengths(s, l, x.size(), flags);
  for (std::size_t k = 0; k < 5; ++k) lines[k].resize(len[k]);
  State st = State::init_state(s, l, x, alpha, {lines[0], lines[1], lines[2], lines[3], lines[4]});
  run(st, x, s, l, m_s, m_l, alpha,
      {from(lines[0], 1), from(lines[1], l - s), lines[2], from(lines[3], l - s), lines[4]});

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = std::move(lines);
  result.state = IndicatorState::make(x, st, s, l, m_s, m_l, alpha);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t b = inputs[0].size();
  const auto [s, l] = periods;
  indicator_types::Outputs lines(5);
  for (std::size_t k = 0; k < 5; ++k) lines[k].resize(k == 0 || indicator_types::selected(flags, k - 1) ? b : 0);
  real.insert(real.end(), inputs[0].begin(), inputs[0].end());
  run(state, real, s, l, multipliers.first, multipliers.second, alpha,
      {lines[0], lines[1], lines[2], lines[3], lines[4]});
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(b));
  return lines;
}

void IndicatorState::json_complete() {
  using window_watch::read_check::any_nan, window_watch::read_check::complete, window_watch::read_check::Nan;
  const auto window = [&](stddev::State& st, std::span<const double> w) {
    if (complete(st.watch, stddev::State::watch_of(w), any_nan(st.sum, st.sum_sq), Nan::stays)) {
      const stddev::State f = stddev::State::rounded_sums(w);
      st.sum = f.sum;
      st.sum_sq = f.sum_sq;
    }
  };
  window(state.short_state, std::span(real).last(periods.first));
  window(state.long_state, real);
}

std::optional<std::string> IndicatorState::validate() const {
  const auto [s, l] = periods;
  if (s > l) return std::string("invalid state: the short period exceeds the long period");
  if (real.size() != l)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected the long period " +
           std::to_string(l);
  using window_watch::read_check::any_nan, window_watch::read_check::check, window_watch::read_check::Nan;
  const stddev::State& sh = state.short_state;
  const stddev::State& lo = state.long_state;
  if (auto m = check(sh.watch, stddev::State::watch_of(std::span(real).last(s)), any_nan(sh.sum, sh.sum_sq),
                     Nan::stays, "state.short_state.watch"))
    return m;
  return check(lo.watch, stddev::State::watch_of(real), any_nan(lo.sum, lo.sum_sq), Nan::stays,
               "state.long_state.watch");
}

}  // namespace orvik::indicators::vidya
