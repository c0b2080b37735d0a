#include "indicators/vosc.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "indicators/output_lines.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::vosc {

using types::IndicatorError;

namespace {

// Bars [from, to) through bar(b), the scale of the volumes they take in
// (values[b] at bar b) into `scaling`, four bars to a vector: a load and
// three operations every four bars beside a loop that waits on its
// quotient, where one a bar, or the decisions reading every volume of a
// chunk again before its loop, cost a tenth of a call.
template <class Bar>
[[gnu::always_inline]] inline void scaled_bars(const double* values, std::size_t from, std::size_t to,
                                               window_watch::Scaling& scaling, Bar&& bar) {
  std::size_t b = from;
  for (; b + 4 <= to; b += 4) {
    scaling.add(numeric::abs(numeric::Quad::load(values + b)));
    bar(b);
    bar(b + 1);
    bar(b + 2);
    bar(b + 3);
  }
  for (; b < to; ++b) {
    scaling.add(std::fabs(values[b]));
    bar(b);
  }
}

// The same for a loop called with or without a Seen (window_watch::run's
// Order::after): where with one, each of a loop's N windows, all of which
// take in the volumes, has their scale.
template <std::size_t N, class Bar, class... Seen>
[[gnu::always_inline]] inline void bars_seen(const double* values, std::size_t from, std::size_t to, Bar&& bar,
                                             Seen&... seen) {
  if constexpr (sizeof...(Seen) != 0) {
    window_watch::Scaling scaling;
    scaled_bars(values, from, to, scaling, bar);
    const window_watch::Scale scale = scaling.scale();
    for (std::size_t k = 0; k < N; ++k) (seen.set(k, scale), ...);
  } else {
    for (std::size_t b = from; b < to; ++b) bar(b);
  }
}

// Bars [from, to) two at a time, the scale of their values (positive:
// volumes) found two to a 16-byte vector where Scaled, for a loop that
// holds more in its registers than scaled_bars' fours leave room for.
template <bool Scaled, class Bar>
[[gnu::always_inline]] inline void scaled_pairs(const double* values, std::size_t from, std::size_t to,
                                                [[maybe_unused]] window_watch::PairScaling& scaling, Bar&& bar) {
  std::size_t b = from;
  for (; b + 2 <= to; b += 2) {
    if constexpr (Scaled) {
      numeric::v2d two;
      std::memcpy(&two, values + b, sizeof two);
      scaling.add(two);
    }
    bar(b);
    bar(b + 1);
  }
  if (b < to) {
    if constexpr (Scaled) scaling.add(values[b]);
    bar(b);
  }
}

// The same two bars to a 16-byte vector (window_watch::PairScaling), for a
// loop that holds more in its registers.
template <std::size_t N, class Bar, class... Seen>
[[gnu::always_inline]] inline void pairs_seen(const double* values, std::size_t from, std::size_t to, Bar&& bar,
                                              Seen&... seen) {
  if constexpr (sizeof...(Seen) != 0) {
    window_watch::PairScaling scaling;
    scaled_pairs<true>(values, from, to, scaling, bar);
    const window_watch::Scale scale = scaling.scale();
    for (std::size_t k = 0; k < N; ++k) (seen.set(k, scale), ...);
  } else {
    for (std::size_t b = from; b < to; ++b) bar(b);
  }
}

// Bars b .. b + 3's quotients, four to an operation.
[[gnu::always_inline]] inline void four_quotients(double* out, const double* short_avg, const double* long_avg,
                                                  std::size_t b) {
  value(numeric::Quad::load(short_avg + b), numeric::Quad::load(long_avg + b)).store(out + b);
}

// out[b] for b in [from, to) from the averages of bar b, four bars to a
// vector: a lane's quotient is the one of a bar alone. Out of line, one copy
// for every loop below.
[[gnu::noinline]] void quotients(double* out, const double* short_avg, const double* long_avg, std::size_t from,
                                 std::size_t to) {
  std::size_t b = from;
  for (; b + 4 <= to; b += 4) four_quotients(out, short_avg, long_avg, b);
  for (; b < to; ++b) out[b] = value(short_avg[b], long_avg[b]);
}

// The bars whose averages are written and whose quotients are not yet
// formed: one stretch of them, formed once it makes a piece (or at the
// walk's end). On sparse series the careful bars come in stretches of a few
// bars between fresh ones, and the quotients of each stretch alone, their
// vector loop hardly entered, cost a fifth of a call.
class Owed {
 public:
  // A piece's three lines stay in the first-level cache between its passes.
  static constexpr std::size_t kPiece = 256;

  Owed(double* out, const double* short_avg, const double* long_avg)
      : out_(out), short_avg_(short_avg), long_avg_(long_avg) {}

  // Bars [from, to), their averages just written. A stretch joins the owed
  // one across the bars between them: the walk writes its bars in order (a
  // chunk run again, from bars it wrote), so every bar before `to` holds its
  // averages, and one whose quotient its own loop formed gets the same again.
  // The fresh bar between two stretches of a sparse series is such a bar.
  [[gnu::noinline]] void add(std::size_t from, std::size_t to) {
    const std::size_t low = std::min(from_, from), high = std::max(to_, to);
    if (to_ == from_ || high - low > 2 * kPiece) {
      pay();
      from_ = from;
      to_ = to;
    } else {
      from_ = low;
      to_ = high;
    }
    if (to_ - from_ >= kPiece) pay();
  }
  void pay() {
    quotients(out_, short_avg_, long_avg_, from_, to_);
    from_ = to_ = 0;
  }

 private:
  double* out_;
  const double* short_avg_;
  const double* long_avg_;
  std::size_t from_ = 0, to_ = 0;
};

// f(long span) for a long window of at most window_watch::kShort values,
// its count a constant, beside a short one of `span` (by_span's): true where
// called. The long count is never below the short one, so only the spans
// from the short one's up are compiled; a short span read at run time has
// none.
template <class Span, class F>
[[gnu::always_inline]] inline bool long_spans(Span, std::uint64_t long_count, F&& f) {
  if constexpr (std::is_same_v<Span, std::uint64_t>) {
    return false;
  } else {
    bool called = false;
    window_watch::each_index<window_watch::kShort + 1>([&](auto k) __attribute__((always_inline)) {
      if constexpr (k() >= Span::value && k() >= 1)
        if (!called && long_count == k()) {
          f(std::integral_constant<std::uint64_t, k()>{});
          called = true;
        }
    });
    return called;
  }
}

// Bars [from, to) where every line is written: bar(b) leaves the bar's two
// averages in their lines, and the quotients follow a piece of bars at a
// time, divided(p0, p1) forming those of bars [p0, p1) (quotients, or Owed).
// One division a bar, in the loop of the sums, bounded it, where four at
// once cost about the time of one. The scale of the volumes (values[b] at
// bar b) found as pairs_seen finds it.
template <std::size_t N, class Divided, class Bar, class... Seen>
[[gnu::always_inline]] inline void quotients_after(const double* values, std::size_t from, std::size_t to,
                                                   Divided&& divided, Bar&& bar, Seen&... seen) {
  [[maybe_unused]] window_watch::PairScaling scaling;
  constexpr std::size_t kPiece = Owed::kPiece;
  for (std::size_t p0 = from; p0 < to; p0 += kPiece) {
    const std::size_t p1 = std::min(to, p0 + kPiece);
    scaled_pairs<sizeof...(Seen) != 0>(values, p0, p1, scaling, bar);
    divided(p0, p1);
  }
  if constexpr (sizeof...(Seen) != 0) {
    const window_watch::Scale scale = scaling.scale();
    for (std::size_t k = 0; k < N; ++k) (seen.set(k, scale), ...);
  }
}

// A stretch of a walk's bars, plain or careful, out of line: inlined into
// the loop over a chunk's events, the sums would live in its frame.
template <class S, class Loop, class... A>
[[gnu::noinline, gnu::flatten]] S stretch_of(Loop loop, S s, A... a) {
  return loop(s, a...);
}
template <class S, class Loop, class... A>
[[gnu::noinline, gnu::flatten]] S found_stretch(Loop loop, S s, window_watch::Seen& seen, A... a) {
  return loop(s, a..., seen);
}

// A chunk's bars through its events in one call: on sparse series a window
// is taken afresh every few bars, and a call for each stretch between them
// and one for each fresh bar cost more than the bars, the sums going through
// memory from call to call. One call of each of plain and careful, so that
// each is compiled once here.
template <class S, class Plain, class Careful>
[[gnu::noinline, gnu::flatten]] S event_bars(Plain plain, Careful careful, S s, const window_watch::Chunk c,
                                             std::span<const window_watch::Event> events) {
  std::size_t t = c.from, k = 0;
  unsigned every = c.every;
  while (t < c.to) {
    std::size_t to = k < events.size() ? events[k].bar : c.to;
    unsigned mask = every;
    if (to == t) {
      // The event's bar: the windows summed afresh at every bar from it on,
      // and those it takes afresh after it.
      const window_watch::Event& ev = events[k++];
      every = ev.every;
      if (ev.fresh == 0) continue;
      to = t + 1;
      mask = every | ev.fresh;
    }
    s = mask == 0 ? plain(s, t, to) : careful(s, t, to, mask);
    t = to;
  }
  return s;
}

// The two sums a walk carries from bar to bar.
struct Sums {
  double short_sum, long_sum;
};

// A walk's series and lines, for the loop below: bar b takes in entering[b]
// and the long window gives up long_leaving[b] (the volume `long` before it).
struct Walk {
  const double* entering;
  const double* long_leaving;
  double* out;
  double* short_out;  // null where not written
  double* long_out;   // null where not written
  double inv_short, inv_long;
  std::uint64_t long_count;
  std::size_t cells;  // the walk's bars
};

// Whether a chunk's events only take the long window afresh, the short one
// summed afresh at every bar throughout (a short period of three or fewer:
// every sparse or halted market at such periods).
inline bool long_fresh_only(const window_watch::Chunk& c, std::span<const window_watch::Event> events) {
  if (c.every != 1u) return false;
  for (const window_watch::Event& ev : events)
    if (ev.every != 1u) return false;
  return true;
}

// quotients() over a chunk's bars [from, to), with the volumes of the next
// chunk fetched as they go. The decisions read those volumes before any
// loop does, and where a chunk's windows go through the rule (bars without
// a trade, sparse series) each such reading of a chunk waited on memory:
// on the asset lanes, sixteen series that do not stay in the cache, a
// tenth of the call. A walk's series does not go through here.
inline void quotients_fetching(double* out, const double* short_avg, const double* long_avg,
                               const double* entering, std::size_t from, std::size_t to, std::size_t cells) {
  constexpr std::size_t ahead = window_watch::Chunks::kChunk;
  const std::size_t fetched_to = cells > ahead ? std::min(to, cells - ahead) : from;
  std::size_t b = from;
  for (; b + 8 <= fetched_to; b += 8) {
    __builtin_prefetch(entering + b + ahead, 0, 3);
    four_quotients(out, short_avg, long_avg, b);
    four_quotients(out, short_avg, long_avg, b + 4);
  }
  quotients(out, short_avg, long_avg, b, to);
}

// A chunk's bars through events that only take the long window afresh
// (long_fresh_only), in one call for the chunk: on sparse series such an event
// comes every few bars, and event_bars' calls for each stretch and for each
// fresh bar, each choosing its loop again and the quotients of a few bars
// owed, cost twice the bars themselves. The short sum of a bar is its
// window's, from 0.0 and oldest first, the long one slides but where an
// event takes it afresh, and the lines are those of careful's loops bit for
// bit; with every line written the quotients follow the chunk's averages.
template <std::uint64_t Span, bool Lines>
[[gnu::noinline]] Sums long_events(const Walk& w, Sums s, const window_watch::Chunk c,
                                   std::span<const window_watch::Event> events) {
  // Held here, not read through `w`: a store of a line might be one of them.
  const double* const entering = w.entering;
  const double* const long_leaving = w.long_leaving;
  double* const out = w.out;
  double* const short_out = w.short_out;
  double* const long_out = w.long_out;
  const double inv_short = w.inv_short, inv_long = w.inv_long;
  const std::uint64_t long_count = w.long_count;
  // Only the long sum is carried from bar to bar: the short one of a bar is
  // its window's, which no bar before it changes. Carried beside the long
  // one, the pair went into one vector on the stack at each stretch's end,
  // and the next stretch waited on that store to read its long sum. The
  // short averages are formed in the loop of the long one, which waits on
  // its chain of additions and has room for them.
  const auto short_of = [&](std::size_t b) __attribute__((always_inline)) {
    return afresh(entering + b + 1 - Span, Span);
  };
  const auto put = [&](std::size_t b, double long_sum) __attribute__((always_inline)) {
    if constexpr (Lines) {
      short_out[b] = inv_short * short_of(b);
      long_out[b] = inv_long * long_sum;
    } else {
      const std::array<double, 3> lines = fresh(short_of(b), long_sum, inv_short, inv_long);
      out[b] = lines[0];
      if (short_out != nullptr) short_out[b] = lines[1];
      if (long_out != nullptr) long_out[b] = lines[2];
    }
  };
  // A run of the chunk's bars, [b, to), through its events [k, last), the
  // long sum slid from `sum` but after the bars of those that name the long
  // window, where it is taken afresh.
  struct Chain {
    std::size_t b, k, last, to;
    double sum;
  };
  // The next bar that takes the long window afresh (the events naming it,
  // each at a bar of its own, in order), or the run's end.
  const auto stop_of = [&](Chain& r) __attribute__((always_inline)) {
    while (r.k < r.last && (events[r.k].fresh & 2u) == 0) ++r.k;
    return r.k < r.last ? events[r.k].bar : r.to;
  };
  const auto slide = [&](std::size_t b, double& sum) __attribute__((always_inline)) {
    sma::step(sum, entering[b], long_leaving[b], inv_long);
    put(b, sum);
  };
  const auto fresh_bar = [&](Chain& r) __attribute__((always_inline)) {
    r.sum = afresh(long_leaving + r.b + 1, long_count);
    put(r.b, r.sum);
    ++r.b;
    ++r.k;
  };
  // The stretches between those bars, each a loop that slides the long
  // window: a test at every bar for the next event cost the sparse series
  // 7 % of its time.
  const auto alone = [&](Chain& r) __attribute__((always_inline)) {
    for (;;) {
      const std::size_t stop = stop_of(r);
      for (; r.b < stop; ++r.b) slide(r.b, r.sum);
      if (r.k == r.last) break;
      fresh_bar(r);
    }
  };
  Chain whole{c.from, 0, events.size(), c.to, s.long_sum};
  bool ran = false;
  if constexpr (Lines) {
    // Where the long window's events are some sixty bars apart or more,
    // the chunk's two halves, split at an event near its middle, in one
    // loop: the second half's sums start from its first bar's fresh one, so
    // the two chains of additions go side by side, where one alone kept the
    // loop waiting on each bar's addition. Events a few bars apart end that
    // loop too often (the sparse series): there one run goes alone.
    const std::size_t count = events.size();
    std::size_t m = count / 2;
    while (m < count && (events[m].fresh & 2u) == 0) ++m;
    if (count >= 2 && count * 64 <= c.to - c.from && m < count) {
      Chain first{c.from, 0, m, events[m].bar, s.long_sum};
      Chain second{events[m].bar, m, count, c.to, 0.0};
      for (;;) {
        const std::size_t sa = stop_of(first), sb = stop_of(second);
        const std::size_t n = std::min(sa - first.b, sb - second.b);
        for (std::size_t i = 0; i < n; ++i) {
          slide(first.b + i, first.sum);
          slide(second.b + i, second.sum);
        }
        first.b += n;
        second.b += n;
        if (first.b == sa) {
          if (first.k == first.last) {
            alone(second);
            break;
          }
          fresh_bar(first);
        }
        if (second.b == sb) {
          if (second.k == second.last) {
            alone(first);
            break;
          }
          fresh_bar(second);
        }
      }
      whole.sum = second.sum;
      ran = true;
    }
  }
  if (!ran) alone(whole);
  if constexpr (Lines) quotients_fetching(out, short_out, long_out, entering, c.from, c.to, w.cells);
  return {c.to > c.from ? short_of(c.to - 1) : s.short_sum, whole.sum};
}

// The walk's bars through the rule of its two windows, which both take in
// `values` (window k's watch watches[k], its span spans[k]): as
// window_watch::run<2, Order::after> runs them, each chunk before its
// decisions, but for the chunks' events, which go to through(s, chunk,
// events).
template <class S, class Plain, class Careful, class Through>
S ruled(S s, const std::array<window_watch::Watch*, 2>& watches, const std::array<std::uint64_t, 2>& spans,
        const double* values, std::size_t len, const Plain& plain, const Careful& careful, const Through& through,
        window_watch::Chunks::Script* record, const window_watch::Chunks::Script* replay) {
  window_watch::Chunks chunks(len);
  const window_watch::Source source = window_watch::Source::of_values(values);
  for (std::size_t k = 0; k < 2; ++k) chunks.add(*watches[k], spans[k], source);
  chunks.record(record);
  chunks.replay(replay);
  struct Loop {
    Plain p;
    Through e;
    S operator()(S x, std::size_t from, std::size_t to) const { return stretch_of(p, x, from, to); }
    S operator()(S x, std::size_t from, std::size_t to, window_watch::Seen& seen) const {
      return found_stretch(p, x, seen, from, to);
    }
    S operator()(S x, const window_watch::Chunk& chunk, std::span<const window_watch::Event> events) const {
      return e(x, chunk, events);
    }
  };
  const auto every = [&careful]<class... Found>(S x, std::size_t from, std::size_t to, unsigned mask,
                                                 Found&... seen) {
    if constexpr (sizeof...(Found) != 0) return found_stretch(careful, x, seen..., from, to, mask);
    else return stretch_of(careful, x, from, to, mask);
  };
  const auto fresh = [&careful](S x, std::size_t t, unsigned mask) {
    return stretch_of(careful, x, t, t + 1, mask);
  };
  s = window_watch::drive(chunks, s, Loop{plain, through}, every, fresh);
  for (std::size_t k = 0; k < 2; ++k) *watches[k] = chunks.watch(k);
  return s;
}

}  // namespace

window_watch::Watches<2> State::seeded(std::uint64_t short_count, std::span<const double> window) {
  const double* v = window.data();
  const std::uint64_t long_count = window.size();
  const auto magnitude = [v](std::uint64_t from) { return [v, from](std::int64_t k) { return std::fabs(v[from + k]); }; };
  return {{window_watch::seeded(short_count, magnitude(long_count - short_count)),
           window_watch::seeded(long_count, magnitude(0))}};
}

State State::init_state(std::uint64_t short_count, std::uint64_t long_count, std::span<const double> volume,
                        std::span<double> head) {
  State s;
  const double inv_short = 1.0 / static_cast<double>(short_count);
  const std::size_t first_cell = volume.size() - head.size();  // the bar of the head's first cell
  const std::size_t seeded_bars = std::min<std::size_t>(long_count, volume.size());
  const double* const v = volume.data();
  // The long sum adds its volumes as the short sum's loops read them: in a
  // loop of its own, its chain of additions came after the short sum's.
  Sums c{0.0, 0.0};
  for (std::size_t j = 0; j < short_count && j < seeded_bars; ++j) {
    c.short_sum = c.short_sum + v[j];
    c.long_sum = c.long_sum + v[j];
  }
  // The windows' absolutes read where they lie, four at a time.
  s.watches[1] = window_watch::seeded(long_count, window_watch::Source::of_values(v + (long_count - 1)));
  s.watches[0] = window_watch::seeded(short_count, window_watch::Source::of_values(v + (short_count - 1)));
  if (seeded_bars > short_count) {
    // Bar t of the short sum's run takes in the volume short + t. The plain
    // averages, as in `cycle`: a window left without a nonzero volume has
    // its sum taken afresh by its watch (or it is 0 already), so the bars
    // need not follow the age of the newest nonzero volume.
    const double* const entering = v + short_count;
    double* const h = head.data();
    const auto put = [=](std::size_t t, double avg) {
      if (h != nullptr && short_count + t >= first_cell) h[short_count + t - first_cell] = avg;
    };
    // Each chunk runs before its decision, finding the volumes' scale as it
    // reads them (Order::after); the long sum is carried with the short one,
    // so that a chunk run again adds its volumes once.
    const auto plain = [=]<class... Seen>(Sums x, std::size_t from, std::size_t to, Seen&... seen) {
      bars_seen<1>(
          entering, from, to,
          [&](std::size_t t) __attribute__((always_inline)) {
            put(t, sma::step(x.short_sum, entering[t], v[t], inv_short));
            x.long_sum = x.long_sum + entering[t];
          },
          seen...);
      return x;
    };
    const auto careful = [=](Sums x, std::size_t t) {
      x.short_sum = afresh(v + t + 1, short_count);
      put(t, inv_short * x.short_sum);
      x.long_sum = x.long_sum + entering[t];
      return x;
    };
    c = window_watch::run<window_watch::Order::after>(c, s.watches[0], short_count, seeded_bars - short_count,
                                                      window_watch::Values{entering}, plain, careful);
  }
  s.short_sum = c.short_sum;
  s.long_sum = c.long_sum;
  return s;
}

void cycle(std::span<const double> volume, std::uint64_t short_count, std::uint64_t long_count, State& state,
           std::span<double> vosc, double inv_short, double inv_long, std::span<double> short_sma,
           std::span<double> long_sma, window_watch::Chunks::Script* record,
           const window_watch::Chunks::Script* replay) {
  if (volume.size() <= long_count) return;
  const std::size_t cells = volume.size() - long_count;
  // Bar b of the walk takes in v[long + b]; the lines are written from there.
  const double* const v = volume.data();
  const double* const entering = v + long_count;
  const double* const short_leaving = entering - short_count;
  double* const out = vosc.data();
  double* const short_out = short_sma.empty() ? nullptr : short_sma.data();
  double* const long_out = long_sma.empty() ? nullptr : long_sma.data();
  // Where every line is written, the quotients of the averages the bars
  // wrote, formed a piece at a time.
  Owed owed_quotients(out, short_out, long_out);
  Owed* const owed = &owed_quotients;
  const auto put = [out, short_out, long_out](std::size_t b, const std::array<double, 3>& lines) {
    out[b] = lines[0];
    if (short_out != nullptr) short_out[b] = lines[1];
    if (long_out != nullptr) long_out[b] = lines[2];
  };
  // The plain averages: a window left without a nonzero volume has its sum
  // taken afresh by its watch (exactly 0, window_watch.hpp; or it is 0
  // already, having taken in nothing else since), so its average is the
  // exact one, and the ages of window_age.hpp need not be followed.
  //
  // Each chunk runs before its decisions (Order::after), the loop finding
  // the scale of the volumes it takes in as it reads them (bars_seen).
  const auto plain = [=]<class... Seen>(Sums c, std::size_t from, std::size_t to, Seen&... seen) {
    if (short_out != nullptr && long_out != nullptr) {
      quotients_after<2>(
          entering, from, to,
          [&](std::size_t p0, std::size_t p1) __attribute__((always_inline)) {
            quotients(out, short_out, long_out, p0, p1);
          },
          [&](std::size_t b) __attribute__((always_inline)) {
            short_out[b] = sma::step(c.short_sum, entering[b], short_leaving[b], inv_short);
            long_out[b] = sma::step(c.long_sum, entering[b], v[b], inv_long);
          },
          seen...);
      return c;
    }
    bars_seen<2>(
        entering, from, to,
        [&](std::size_t b) __attribute__((always_inline)) {
          put(b, step(c.short_sum, c.long_sum, entering[b], short_leaving[b], v[b], inv_short, inv_long));
        },
        seen...);
    return c;
  };
  // Bars [from, to), each with the windows in `due` taken afresh. A window
  // taken afresh is not slid first, and the lines are formed once, from the
  // sums as they leave the bar. Compiled per short span of the short window
  // (window_watch::by_span), which is then summed in a straight line.
  const auto careful = [=]<class... Seen>(Sums c, std::size_t from, std::size_t to, unsigned due, Seen&... seen) {
    // The sums apart from the record: kept in it, they went into one
    // vector as they came in, and each stretch of these bars (one every
    // few bars on sparse series) began by waiting on the stores that
    // built it.
    double short_sum = c.short_sum, long_sum = c.long_sum;
    window_watch::apart(short_sum, long_sum);
    // The stretches of a short window summed afresh at every bar take the
    // short window alone, with every line written: that loop is compiled
    // apart from the others, so that it tests neither `due` nor the lines
    // at each bar.
    const auto stretch = [&](const auto span, const auto long_span, const auto mask, const auto put_bar,
                             auto&... found) __attribute__((always_inline)) {
      pairs_seen<2>(
          entering, from, to,
          [&](std::size_t b) __attribute__((always_inline)) {
            if ((mask() & 1u) != 0) short_sum = afresh(entering + b + 1 - span, span);
            else sma::step(short_sum, entering[b], short_leaving[b], inv_short);
            if ((mask() & 2u) != 0) long_sum = afresh(v + b + 1, long_span);
            else sma::step(long_sum, entering[b], v[b], inv_long);
            put_bar(b, fresh(short_sum, long_sum, inv_short, inv_long));
          },
          found...);
    };
    // With every line written, the quotients follow the averages
    // (quotients_after); those of a stretch shorter than a piece (between
    // two fresh bars of a sparse series) are owed.
    const auto averaged = [&](const auto span, const auto long_span, const auto mask,
                              auto&... found) __attribute__((always_inline)) {
      const bool owing = to - from < Owed::kPiece;
      quotients_after<2>(
          entering, from, to,
          [&](std::size_t p0, std::size_t p1) __attribute__((always_inline)) {
            if (owing) owed->add(p0, p1);
            else quotients(out, short_out, long_out, p0, p1);
          },
          [&](std::size_t b) __attribute__((always_inline)) {
            if ((mask() & 1u) != 0) short_sum = afresh(entering + b + 1 - span, span);
            else sma::step(short_sum, entering[b], short_leaving[b], inv_short);
            if ((mask() & 2u) != 0) long_sum = afresh(v + b + 1, long_span);
            else sma::step(long_sum, entering[b], v[b], inv_long);
            short_out[b] = inv_short * short_sum;
            long_out[b] = inv_long * long_sum;
          },
          found...);
    };
    const bool every = short_out != nullptr && long_out != nullptr;
    window_watch::by_span(short_count, [&](const auto span) __attribute__((always_inline)) {
      // A short window of a count read at run time is taken afresh at a bar
      // here and there, never at every bar: the loop below.
      constexpr bool short_every = !std::is_same_v<std::remove_cvref_t<decltype(span)>, std::uint64_t>;
      if (short_every && due == 1u && every) {
        if constexpr (short_every) averaged(span, long_count, [] { return 1u; }, seen...);
      } else if (due == 3u && every &&
                 long_spans(span, long_count, [&](const auto long_span) __attribute__((always_inline)) {
                   averaged(span, long_span, [] { return 3u; }, seen...);
                 })) {
        // Both windows summed afresh at every bar, the long one's count a
        // constant too.
      } else {
        stretch(span, long_count, [due] { return due; }, put, seen...);
      }
    });
    return Sums{short_sum, long_sum};
  };
  // A chunk's events, in one call: those of a short window summed afresh at
  // every bar that take only the long one afresh in a loop of their own.
  const Walk walk{entering, v, out, short_out, long_out, inv_short, inv_long, long_count, cells};
  const auto through = [=, &walk](Sums c, const window_watch::Chunk& chunk,
                                  std::span<const window_watch::Event> events) {
    if (long_fresh_only(chunk, events)) {
      std::optional<Sums> ran;
      window_watch::by_span(short_count, [&](const auto span) __attribute__((always_inline)) {
        if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(span)>, std::uint64_t>) {
          ran = short_out != nullptr && long_out != nullptr ? long_events<span(), true>(walk, c, chunk, events)
                                                            : long_events<span(), false>(walk, c, chunk, events);
        }
      });
      if (ran) return *ran;
    }
    return event_bars(plain, careful, c, chunk, events);
  };
  const Sums c = ruled(Sums{state.short_sum, state.long_sum}, {&state.watches[0], &state.watches[1]},
                       {short_count, long_count}, entering, cells, plain, careful, through, record, replay);
  owed->pay();
  state.short_sum = c.short_sum;
  state.long_sum = c.long_sum;
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t short_count,
                                    std::uint64_t long_count, const State& state, double inv_short, double inv_long) {
  IndicatorState s;
  s.volume.assign(series.end() - static_cast<std::ptrdiff_t>(long_count), series.end());
  s.state = state;
  s.multipliers = {inv_short, inv_long};
  s.periods = {short_count, long_count};
  return s;
}

void IndicatorState::json_complete() {
  using window_watch::read_check::complete, window_watch::read_check::Nan;
  const auto [short_count, long_count] = periods;
  const window_watch::Watches<2> own = State::seeded(short_count, volume);
  // A sum saved before its watch is taken afresh from its window, so that a
  // window of zeros is exactly 0 and no residue of volumes long gone stays.
  if (complete(state.watches[0], own[0], std::isnan(state.short_sum), Nan::stays))
    state.short_sum = afresh(volume.data() + (long_count - short_count), short_count);
  if (complete(state.watches[1], own[1], std::isnan(state.long_sum), Nan::stays))
    state.long_sum = afresh(volume.data(), long_count);
}

std::optional<std::string> IndicatorState::validate() const {
  const auto [short_count, long_count] = periods;
  if (short_count == 0) return "invalid state: the short period must be at least 1";
  if (short_count > long_count)
    return "invalid state: the short period " + std::to_string(short_count) + " exceeds the long period " +
           std::to_string(long_count);
  if (volume.size() != long_count)
    return "invalid state: `volume` holds " + std::to_string(volume.size()) +
           " values, expected the long period " + std::to_string(long_count);
  using window_watch::read_check::check, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = State::seeded(short_count, volume);
  if (auto m = check(state.watches[0], own[0], std::isnan(state.short_sum), Nan::stays, "state.watches[0]")) return m;
  return check(state.watches[1], own[1], std::isnan(state.long_sum), Nan::stays, "state.watches[1]");
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t s = common::to_count(options[0]);
  const std::uint64_t l = common::to_count(options[1]);
  const std::span<const double> volume = inputs[0];
  if (volume.size() < min_length(options)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = volume.size();
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out = output_lines::stack_lines<2>(n - l, {n - s, n - l}, flags);

  const double inv_short = 1.0 / static_cast<double>(s), inv_long = 1.0 / static_cast<double>(l);
  State state = State::init_state(s, l, volume, out[1]);
  const std::span<double> short_rest = out[1].empty() ? std::span<double>() : std::span<double>(out[1]).subspan(l - s);
  cycle(volume, s, l, state, out[0], inv_short, inv_long, short_rest, out[2]);
  result.state = IndicatorState::make(volume, s, l, state, inv_short, inv_long);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out = output_lines::same_lines<2>(m, flags);
  volume.insert(volume.end(), inputs[0].begin(), inputs[0].end());
  cycle(volume, periods.first, periods.second, state, out[0], multipliers.first, multipliers.second, out[1], out[2]);
  volume.erase(volume.begin(), volume.end() - static_cast<std::ptrdiff_t>(periods.second));
  return out;
}

}  // namespace orvik::indicators::vosc
