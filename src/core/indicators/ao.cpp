#include "indicators/ao.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "common.hpp"
#include "fault.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::ao {

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<double> medprice,
                        std::span<double> short_sma) {
  State s;
  s.buffer = decltype(s.buffer)::new_ring(kLong);
  const std::size_t n = high.size();
  const std::size_t bars = std::min({kLong, n, low.size()});
  // The seed's medians formed once, which the windows' watches read as a
  // series' values: read through a call a bar, each formed again, they cost
  // a twentieth of a call over 2,000 bars.
  std::array<double, kLong> medians{};
  for (std::size_t i = 0; i < bars; ++i) medians[i] = median_price(high[i], low[i]);
  const auto median = [&](std::size_t i) { return medians[i]; };
  // The magnitudes of the window whose newest median is bar `newest`'s.
  const auto window = [&](std::size_t newest) { return window_watch::Source::of_values(medians.data() + newest); };
  struct Sums {
    double short_sum, long_sum;
  };
  // Every bar but the short sum's move: the ring, the median's line, the long sum.
  const auto take = [&](Sums& c, std::size_t i, double m) {
    s.buffer.push(m);
    if (i + medprice.size() >= n && !medprice.empty()) medprice[i + medprice.size() - n] = m;
    c.long_sum = c.long_sum + m;
  };
  const auto put_short = [&](std::size_t i, double sum) {
    if (i + short_sma.size() >= n && !short_sma.empty()) short_sma[i + short_sma.size() - n] = sum * 0.2;
  };
  Sums c{0.0, 0.0};
  for (std::size_t i = 0; i < kShort && i < bars; ++i) {
    const double m = median(i);
    c.short_sum = c.short_sum + m;
    take(c, i, m);
  }
  if (bars > kShort) {
    // The short window's run from its seed on: its bar t is the median of
    // bar 5 + t.
    const auto plain = [&](Sums x, std::size_t from, std::size_t to) {
      for (std::size_t i = kShort + from; i < kShort + to; ++i) {
        const double m = median(i);
        x.short_sum = x.short_sum + (m - median(i - kShort));
        put_short(i, x.short_sum);
        take(x, i, m);
      }
      return x;
    };
    const auto careful = [&](Sums x, std::size_t t) {
      const std::size_t i = kShort + t;
      x.short_sum = 0.0;
      for (std::size_t k = i + 1 - kShort; k <= i; ++k) x.short_sum = x.short_sum + median(k);
      put_short(i, x.short_sum);
      take(x, i, median(i));
      return x;
    };
    window_watch::Watch short_watch = window_watch::seeded(kShort, window(kShort - 1));
    c = window_watch::run(c, short_watch, kShort, bars - kShort, window_watch::Values{medians.data() + kShort}, plain,
                          careful);
    if (bars == kLong) s.watches = {{short_watch, window_watch::seeded(kLong, window(kLong - 1))}};
  }
  s.short_sum = c.short_sum;
  s.long_sum = c.long_sum;
  return s;
}

window_watch::Watches<2> State::seeded() const {
  // Slot (index + j) mod 34 holds the median of bar j − 34.
  const auto magnitude = [this](std::size_t from) {
    return [this, from](std::int64_t k) {
      return std::fabs(buffer.vals[(buffer.index + from + static_cast<std::size_t>(k)) % kLong]);
    };
  };
  return {{window_watch::seeded(kShort, magnitude(kLong - kShort)), window_watch::seeded(kLong, magnitude(0))}};
}

namespace {

using numeric::v2d;
using numeric::v4d;

inline void store(double* at, const v2d& two) { std::memcpy(at, &two, sizeof two); }

// One series' lines for a run, each from the run's first bar; an optional
// line that is null is not written.
struct Lines {
  double* ao;
  double* short_sma;
  double* long_sma;
  double* medprice;

  Lines from(std::size_t t) const {
    const auto at = [t](double* line) { return line == nullptr ? nullptr : line + t; };
    return {ao + t, at(short_sma), at(long_sma), at(medprice)};
  }
  bool any_extra() const { return short_sma != nullptr || long_sma != nullptr || medprice != nullptr; }
  // Bar i's averages, short and long, into the lines.
  template <bool AnyExtra>
  [[gnu::always_inline]] void put(std::size_t i, const v2d& avg) const {
    ao[i] = avg[0] - avg[1];
    if constexpr (AnyExtra) {
      if (short_sma != nullptr) short_sma[i] = avg[0];
      if (long_sma != nullptr) long_sma[i] = avg[1];
    }
  }
  // Bars i and i + 1's, each line's two in one store.
  template <bool AnyExtra>
  [[gnu::always_inline]] void put_two(std::size_t i, const v2d& first, const v2d& second) const {
    const v2d short_avg = __builtin_shufflevector(first, second, 0, 2);
    const v2d long_avg = __builtin_shufflevector(first, second, 1, 3);
    store(ao + i, short_avg - long_avg);
    if constexpr (AnyExtra) {
      if (short_sma != nullptr) store(short_sma + i, short_avg);
      if (long_sma != nullptr) store(long_sma + i, long_avg);
    }
  }
};

// One series' bars for a run, the state they continue and the lines they fill.
struct Run {
  const double* high;
  const double* low;
  std::size_t n;
  State* state;
  Lines lines;
  // Whether the median's line holds the 34 medians before the run below its
  // first cell (a whole call's line, from the series' first bar).
  bool line_holds_before = false;
};

// A block's bars go through one decision of its windows (window_watch::run),
// which costs its set-up once a block: a block as long as the decision's
// chunk keeps that from counting on series that take windows afresh every
// few bars. A series alone runs each chunk before its decisions, and the
// first chunk of a block that does not settle at once runs twice (the next
// are decided first): its blocks are twice as long, four chunks, and after
// one most of whose chunks did not settle, every chunk of the next is
// decided before its loop.
constexpr std::size_t kBlock = 2048;
constexpr std::size_t kLoneBlock = 2 * kBlock;
constexpr std::size_t kLineBlock = 8 * kBlock;  // see run_on_line
constexpr std::size_t kChunk = window_watch::Chunks::kChunk;

// The 34 medians before a run, oldest first: ring slot (index + j) mod 34
// holds the median of bar j − 34.
void before(const State& s, double* m) {
  for (std::size_t j = 0; j < kLong; ++j) m[j] = s.buffer.vals[(s.buffer.index + j) % kLong];
}

// The ring where pushing every median of the run would have left it.
void advance_ring(const Run& r) {
  auto& b = r.state->buffer;
  const std::uint64_t index = b.index;
  for (std::size_t t = r.n - std::min<std::size_t>(r.n, kLong); t < r.n; ++t)
    b.vals[(index + t) % kLong] = median_price(r.high[t], r.low[t]);
  b.move_on(r.n);
}

// Two bars' values of one line, a lane each, stored at once.

// A stretch of a block's plain bars, out of line: inlined into the loop
// over a chunk's events, the sums would live in its frame (see
// window_watch::detail::plain_stretch, whose part this plays).
template <class S, class Plain, class... Found>
[[gnu::noinline, gnu::flatten]] S plain_bars(Plain plain, S s, std::size_t from, std::size_t to, Found&... seen) {
  return plain(s, from, to, seen...);
}

// Bar t of a block, the windows in `fresh` taken afresh after it; out of
// line as plain_bars.
template <class S, class Careful>
[[gnu::noinline, gnu::flatten]] S fresh_bar(Careful careful, S s, std::size_t t, unsigned fresh) {
  return careful(s, t, fresh);
}

// A block's bars through the rule of its N windows (window k's watch
// watches[k], its span spans[k], its magnitudes read by sources[k]): as
// window_watch::run<N, Order::after> runs them, each chunk before its
// decisions, but for the chunks' events, which go through through(s,
// chunk, events) in one call.
// After a chunk that went through its events the next is decided before
// its loop runs (window_watch::Chunks): ahead readies what those decisions
// read, from ahead.before(chunk), just before the chunk runs through its
// events, to ahead.after(chunk). Where ahead.all() every chunk is decided
// before its loop, and ahead readies the next also around a chunk's plain
// run (before(from, to), after(from, to)) and after bar t where the drift
// takes the sums afresh (past(t)).
//
// A block whose medians are all formed before it readies nothing: it only
// says whether every chunk is decided before its loop, and counts the
// chunks run through their events into *through (where not null).
struct NothingAhead {
  bool every_chunk = false;
  std::size_t* through = nullptr;
  bool all() const { return every_chunk; }
  void before(const window_watch::Chunk&) const {
    if (through != nullptr) ++*through;
  }
  void after(const window_watch::Chunk&) const {}
  void before(std::size_t, std::size_t) const {}
  void after(std::size_t, std::size_t) const {}
  void past(std::size_t) const {}
};

// `first` is careful's bar as a chunk's first run takes it (its last, where
// the drift takes the sums afresh there): careful itself, or one that forms
// what the first run forms.
template <std::size_t N, class S, class Plain, class Careful, class Through, class Ahead, class First>
S ruled(S s, const std::array<window_watch::Watch*, N>& watches, const std::array<std::uint64_t, N>& spans,
        const std::array<window_watch::Source, N>& sources, std::size_t len, const Plain& plain,
        const Careful& careful, const Through& through, const Ahead& ahead, const First& first) {
  window_watch::Chunks chunks(len, ahead.all());
  for (std::size_t k = 0; k < N; ++k) chunks.add(*watches[k], spans[k], sources[k]);
  struct Loop {
    Plain p;
    Through through;
    Ahead a;
    S operator()(S x, std::size_t from, std::size_t to) const {
      a.before(from, to);
      x = plain_bars(p, x, from, to);
      a.after(from, to);
      return x;
    }
    S operator()(S x, std::size_t from, std::size_t to, window_watch::Seen& seen) const {
      return plain_bars(p, x, from, to, seen);
    }
    S operator()(S x, const window_watch::Chunk& chunk, std::span<const window_watch::Event> events) const {
      a.before(chunk);
      x = through(x, chunk, events);
      a.after(chunk);
      return x;
    }
  };
  const auto every = [&careful](S x, std::size_t from, std::size_t to, unsigned mask) {
    for (std::size_t t = from; t < to; ++t) x = fresh_bar(careful, x, t, mask);
    return x;
  };
  const auto fresh = [&first, &ahead](S x, std::size_t t, unsigned mask) {
    x = fresh_bar(first, x, t, mask);
    ahead.past(t);
    return x;
  };
  s = window_watch::drive(chunks, s, Loop{plain, through, ahead}, every, fresh);
  for (std::size_t k = 0; k < N; ++k) *watches[k] = chunks.watch(k);
  return s;
}

// Bars [0, len)'s medians into m, four at a time, and into `line` too
// where it is not null.
[[gnu::always_inline]] inline void form_medians(const double* high, const double* low, std::size_t len, double* m,
                                                double* line) {
  std::size_t k = 0;
  for (; k + 4 <= len; k += 4) {
    v4d h, l;
    std::memcpy(&h, high + k, sizeof h);
    std::memcpy(&l, low + k, sizeof l);
    // median_price's expression, not a call: a function returning a 256-bit
    // vector would change the calling convention on the baseline level.
    const v4d mid = (h + l) * 0.5;
    std::memcpy(m + k, &mid, sizeof mid);
    if (line != nullptr) std::memcpy(line + k, &mid, sizeof mid);
  }
  for (; k < len; ++k) {
    m[k] = median_price(high[k], low[k]);
    if (line != nullptr) line[k] = m[k];
  }
}

// Where a chunk's loop forms medians ahead: bar i below `end` forms bar
// i + shift's, from high[i + shift] and low[i + shift].
struct Forming {
  const double* high = nullptr;
  const double* low = nullptr;
  std::size_t shift = 0;
  std::size_t end = 0;
};

// A chunk's bars through its events in one call: on sparse series a window
// is taken afresh every few bars, and a call of the plain bars and one of
// the fresh bar for each cost more than the bars (two fifths of a call's
// time went to their entries and exits). Neither window is summed afresh at
// every bar (both are longer than window_watch::kShort), so an event only
// takes windows afresh. Each event's fresh sums are taken while the bars
// before the event before it run, apart from the chain of the sums: taken
// at the event's bar, the pair's long sum waited there on the short one's
// five additions, which the loop had not reached yet. Everything it reads
// comes in by value, to stay in registers: the stores of the lines could
// alias a closure's members. `m` and the lines as in `block`.
template <bool AnyExtra, bool Forms>
[[gnu::noinline]] v2d event_bars(v2d s, const v2d multiplier, double* const m, const Lines out,
                                 const Forming forms, const window_watch::Chunk c,
                                 const std::span<const window_watch::Event> events) {
  static_assert(kShort > window_watch::kShort);
  const double* const short_out = m - kShort;
  const double* const long_out = m - kLong;
  const double* const high = forms.high;
  const double* const low = forms.low;
  const std::size_t shift = forms.shift, form_end = forms.end;
  const auto slid = [&](std::size_t i) __attribute__((always_inline)) {
    if constexpr (Forms)
      if (i < form_end) m[i + shift] = median_price(high[i + shift], low[i + shift]);
    s = slide(s, v2d{m[i], m[i]}, v2d{short_out[i], long_out[i]});
  };
  const auto put = [&](std::size_t i) __attribute__((always_inline)) { out.put<AnyExtra>(i, multiplier * s); };
  std::size_t t = c.from;
  // Bars [t, to) as the plain loop runs them, two at a time.
  const auto stretch = [&](std::size_t to) __attribute__((always_inline)) {
    for (; t + 2 <= to; t += 2) {
      if constexpr (Forms) {
        if (t + 2 <= form_end) {
          v2d h, l;
          std::memcpy(&h, high + t + shift, sizeof h);
          std::memcpy(&l, low + t + shift, sizeof l);
          store(m + t + shift, (h + l) * 0.5);  // median_price's expression
        } else if (t < form_end) {
          m[t + shift] = median_price(high[t + shift], low[t + shift]);
        }
      }
      s = slide(s, v2d{m[t], m[t]}, v2d{short_out[t], long_out[t]});
      const v2d first = multiplier * s;
      s = slide(s, v2d{m[t + 1], m[t + 1]}, v2d{short_out[t + 1], long_out[t + 1]});
      const v2d second = multiplier * s;
      out.put_two<AnyExtra>(t, first, second);
    }
    if (t < to) {
      slid(t);
      put(t);
      ++t;
    }
  };
  // The sums an event's windows take afresh after its bar; the short one's
  // five additions written out, where their loop's steps cost as much as
  // they did.
  const auto fresh_of = [&](const window_watch::Event& ev) __attribute__((always_inline)) {
    v2d f{0.0, 0.0};
    if ((ev.fresh & 1u) != 0) {
      const double* const w = m + ev.bar + 1 - kShort;
      static_assert(kShort == 5);
      f[0] = ((((0.0 + w[0]) + w[1]) + w[2]) + w[3]) + w[4];  // afresh's order
    }
    if ((ev.fresh & 2u) != 0) f[1] = afresh(m + ev.bar + 1 - kLong, kLong);
    return f;
  };
  v2d next = events.empty() ? v2d{0.0, 0.0} : fresh_of(events[0]);
  for (std::size_t k = 0; k < events.size(); ++k) {
    const window_watch::Event& ev = events[k];
    const v2d f = next;
    if (k + 1 < events.size()) next = fresh_of(events[k + 1]);
    stretch(ev.bar);
    slid(t);
    if ((ev.fresh & 1u) != 0) s[0] = f[0];
    if ((ev.fresh & 2u) != 0) s[1] = f[1];
    put(t);
    ++t;
  }
  stretch(c.to);
  return s;
}

// One block of one series: `m` holds the block's medians with the 34 before
// them below it, and `sums` the pair of window sums before its first bar.
// Each average is its sum times its window's multiplier. Two bars at a time,
// so that each line takes both in one store; a bar after which a window is
// taken afresh (window_watch.hpp) goes alone. Out of line, so that the pair
// stays in a register through the block rather than in the run's frame.
// Each chunk runs before its decisions (Order::after), the loop finding the
// medians' scale as it reads them, a load and two operations every two bars
// beside a loop that waits on its sums: decided ahead, the decisions read
// every median again before the loop.
//
// Where `Forms`, the loop forms each median from `high` and `low` (bar i's
// at high[i], low[i]) into m[i] as it goes, the 34 before the block already
// in place: a pass forming the block's medians first, read back by the
// loop, cost a twentieth of a long call. Decisions that come before the
// loop (the chunk after one that went through its events) find the chunk's
// medians formed for them.
//
// Where `all`, every chunk is decided before its loop; the chunks run
// through their events are counted into *through (where not null).
template <bool AnyExtra, bool Forms = false>
[[gnu::noinline]] v2d block(v2d sums, v2d multiplier, double* m, std::size_t len, const Lines out,
                            window_watch::Watches<2>& watches, const double* high = nullptr,
                            const double* low = nullptr, bool all = false, std::size_t* through = nullptr) {
  const double* const short_out = m - kShort;
  const double* const long_out = m - kLong;
  // Bar i's median, formed and kept by the loops that form them: a chunk's
  // first run, before its decisions (the one that finds its scale, Seen, and
  // its last bar where the drift takes the sums afresh there). A chunk run
  // again through its events, or decided before its loop, has them formed.
  const auto median = [=](std::size_t i, auto form) __attribute__((always_inline)) {
    if constexpr (decltype(form)::value) {
      const double mid = median_price(high[i], low[i]);
      m[i] = mid;
      return mid;
    } else {
      return m[i];
    }
  };
  // Where a chunk runs through its events before one decided before its
  // loop, the loop forms that chunk's medians as it goes, bar i's loop bar
  // i + shift's up to bar `end`: a pass of their own after the chunk cost a
  // sixth of a call on such series, its loads and stores apart from those
  // of a loop that waits on its stores. `shift` 0 where it forms none.
  struct Next {
    std::size_t shift = 0;
    std::size_t end = 0;
  } next;
  const Next* const forming = &next;
  const auto plain = [=]<class... Seen>(v2d s, std::size_t from, std::size_t to, Seen&... seen) {
    constexpr bool kForms = Forms && sizeof...(Seen) != 0;
    const auto bar = [&](std::size_t i, double mid) {  // the averages of bar i, short and long
      s = slide(s, v2d{mid, mid}, v2d{short_out[i], long_out[i]});
      return multiplier * s;
    };
    // Bars i and i + 1's averages, each line's two in one store.
    [[maybe_unused]] window_watch::PairScaling scaling;
    std::size_t i = from;
    if constexpr (Forms && sizeof...(Seen) == 0) {
      const Next ahead = *forming;
      if (ahead.shift != 0) {
        const std::size_t stop = std::max(from, std::min(to, ahead.end > ahead.shift ? ahead.end - ahead.shift : 0));
        for (; i + 2 <= stop; i += 2) {
          v2d h, l;
          std::memcpy(&h, high + i + ahead.shift, sizeof h);
          std::memcpy(&l, low + i + ahead.shift, sizeof l);
          store(m + i + ahead.shift, (h + l) * 0.5);  // median_price's expression
          const v2d first = bar(i, m[i]);
          const v2d second = bar(i + 1, m[i + 1]);
          out.put_two<AnyExtra>(i, first, second);
        }
        // Bar i itself goes with the loop below.
        if (i < stop) m[i + ahead.shift] = median_price(high[i + ahead.shift], low[i + ahead.shift]);
      }
    }
    for (; i + 2 <= to; i += 2) {
      [[maybe_unused]] v2d two;
      if constexpr (kForms) {
        v2d h, l;
        std::memcpy(&h, high + i, sizeof h);
        std::memcpy(&l, low + i, sizeof l);
        two = (h + l) * 0.5;  // median_price's expression
        store(m + i, two);
      } else if constexpr (sizeof...(Seen) != 0) {
        std::memcpy(&two, m + i, sizeof two);
      }
      if constexpr (sizeof...(Seen) != 0) scaling.add(two);
      const v2d first = bar(i, kForms ? two[0] : m[i]);
      const v2d second = bar(i + 1, kForms ? two[1] : m[i + 1]);
      out.put_two<AnyExtra>(i, first, second);
    }
    if (i < to) {
      const double mid = median(i, std::bool_constant<kForms>{});
      if constexpr (sizeof...(Seen) != 0) scaling.add(mid);
      out.put<AnyExtra>(i, bar(i, mid));
    }
    // Both windows take in the same median at each bar.
    ((seen.set(0, scaling.scale()), seen.set(1, scaling.scale())), ...);
    return s;
  };
  const auto careful_of = [=](auto form) {
    return [=](v2d s, std::size_t i, unsigned due) {
      if constexpr (Forms && !decltype(form)::value) {
        if (const Next ahead = *forming; ahead.shift != 0 && i + ahead.shift < ahead.end)
          m[i + ahead.shift] = median_price(high[i + ahead.shift], low[i + ahead.shift]);
      }
      const double mid = median(i, form);
      s = slide(s, v2d{mid, mid}, v2d{short_out[i], long_out[i]});
      if ((due & 1u) != 0) s[0] = afresh(m + i + 1 - kShort, kShort);
      if ((due & 2u) != 0) s[1] = afresh(m + i + 1 - kLong, kLong);
      out.put<AnyExtra>(i, multiplier * s);
      return s;
    };
  };
  const auto careful = careful_of(std::false_type{});
  const auto by_events = [=](v2d s, const window_watch::Chunk& c, std::span<const window_watch::Event> events) {
    Forming forms;
    if constexpr (Forms) {
      if (const Next ahead = *forming; ahead.shift != 0 && ahead.end > ahead.shift)
        forms = {high, low, ahead.shift, ahead.end - ahead.shift};
    }
    return event_bars<AnyExtra, Forms>(s, multiplier, m, out, forms, c, events);
  };
  const window_watch::Source medians = window_watch::Source::of_values(m);
  if constexpr (Forms) {
    // The next chunk's medians, for its decisions, formed as the chunk
    // before it runs through its events (Next), the rest after it; where
    // every chunk is decided before its loop (`all`), the first chunk's
    // first, and each next one's as a chunk that settled runs too.
    struct Ahead {
      Next* next;
      double* m;
      const double* high;
      const double* low;
      std::size_t len;
      bool every_chunk;
      std::size_t* formed;   // the medians are formed below this bar
      std::size_t* through;  // the chunks run through their events
      bool all() const { return every_chunk; }
      [[gnu::noinline]] void form_to(std::size_t end) const {
        if (end > *formed) form_medians(high + *formed, low + *formed, end - *formed, m + *formed, nullptr);
        *formed = std::max(*formed, end);
      }
      // Bars [from, to) form the medians from the first not formed (at
      // least bar `to`) on, up to bar `end`.
      void start(std::size_t from, std::size_t to, std::size_t end) const {
        *next = {std::max(*formed, to) - from, end};
      }
      // After them: the rest up to `end` in a pass of its own.
      void finish(std::size_t to) const {
        const std::size_t end = next->end;
        *formed = std::max(*formed, std::min(end, to + next->shift));
        *next = {};
        form_to(end);
      }
      void before(const window_watch::Chunk& c) const {
        ++*through;
        start(c.from, c.to, std::min(len, c.to + kChunk));
      }
      void after(const window_watch::Chunk& c) const { finish(c.to); }
      // A plain run ends at its chunk's last bar, or the bar before it
      // where the drift's bar follows: the next chunk's medians up to a bar
      // past either.
      void before(std::size_t from, std::size_t to) const {
        if (every_chunk) start(from, to, std::min(len, to + 1 + kChunk));
      }
      void after(std::size_t, std::size_t to) const {
        if (every_chunk) finish(to);
      }
      void past(std::size_t t) const {
        if (every_chunk) form_to(std::min(len, t + 1 + kChunk));
      }
    };
    std::size_t formed = 0;
    const Ahead ahead{&next, m, high, low, len, all, &formed, through};
    if (all) ahead.form_to(std::min(len, kChunk));
    return ruled<2>(sums, {&watches[0], &watches[1]}, {kShort, kLong}, {medians, medians}, len, plain, careful,
                    by_events, ahead, careful_of(std::true_type{}));
  } else {
    return ruled<2>(sums, {&watches[0], &watches[1]}, {kShort, kLong}, {medians, medians}, len, plain, careful,
                    by_events, NothingAhead{all, through}, careful);
  }
}

// The bars of one run, a block at a time. The medians go into a block on the
// stack first, four at a time, and each bar reads its median and the two
// leaving its windows from there instead of forming three medians from their
// bars; the block's first 34 cells carry the 34 medians before it (the
// ring's at the start, which the run leaves untouched until its end).
// The same where the median's line holds the 34 medians before the run: the
// line is the block's medians, which the block's loop forms into it as it
// reads the bars (block's `Forms`), where each was stored twice (a store of
// four a round of the pass, and the 34 carried from block to block). Held
// by no buffer, the run is one block (two where long: below): the
// decisions then keep what they learnt of the series from chunk to chunk,
// where each block began again with a chunk run before its decisions,
// which on series whose chunks do not settle (medians near 0, or runs far
// below the rest) ran twice.
//
// A run longer than kLineBlock goes in two blocks: where most chunks of the
// first ran through their events, every chunk of the rest is decided before
// its loop. Such a series keeps having chunks that do not settle at once,
// and one decided before its loop that turns out to settle hands the next
// to its loop first, which on medians near 0 then mostly ran it again: a
// tenth of the call. Where few did, the rest runs each chunk first, as a
// walk gains by.
void run_on_line(const Run& r, v2d multiplier) {
  v2d sums{r.state->short_sum, r.state->long_sum};
  bool all = false;
  for (std::size_t t0 = 0; t0 < r.n;) {
    const std::size_t len = t0 == 0 ? std::min(kLineBlock, r.n) : r.n - t0;
    std::size_t through = 0;
    sums = block<true, true>(sums, multiplier, r.lines.medprice + t0, len, r.lines.from(t0), r.state->watches,
                             r.high + t0, r.low + t0, all, &through);
    all = 2 * through >= (len + kChunk - 1) / kChunk;
    t0 += len;
  }
  r.state->short_sum = sums[0];
  r.state->long_sum = sums[1];
}

template <bool AnyExtra>
void run(const Run& r, v2d multiplier) {
  if constexpr (AnyExtra)
    if (r.lines.medprice != nullptr && r.line_holds_before) return run_on_line(r, multiplier);
  double med[kLong + kLoneBlock];
  double* const m = med + kLong;
  before(*r.state, med);
  v2d sums{r.state->short_sum, r.state->long_sum};
  // After a block most of whose chunks ran through their events, every
  // chunk of the next is decided before its loop, as on the median's line
  // (run_on_line): each block's first chunk ran twice on such series (its
  // plain run was a twentieth of a call without the optional lines, on a
  // sparse series).
  bool all = false;
  for (std::size_t t0 = 0; t0 < r.n; t0 += kLoneBlock) {
    const std::size_t len = std::min(kLoneBlock, r.n - t0);
    const double* const high = r.high + t0;
    const double* const low = r.low + t0;
    const Lines out = r.lines.from(t0);
    // The median's line, where asked, takes each four as they are formed:
    // copied after the block, they came back from beyond the first-level
    // cache, which the block's lines had filled.
    form_medians(high, low, len, m, AnyExtra ? out.medprice : nullptr);
    std::size_t through = 0;
    sums = block<AnyExtra>(sums, multiplier, m, len, out, r.state->watches, nullptr, nullptr, all, &through);
    all = 2 * through >= (len + kChunk - 1) / kChunk;
    // The last 34 medians lead the next block (only a full block has one).
    if (len == kLoneBlock) std::copy(med + kLoneBlock, med + kLoneBlock + kLong, med);
  }
  r.state->short_sum = sums[0];
  r.state->long_sum = sums[1];
}

void check_ring(const State& s) {
  const auto& b = s.buffer;
  ORVIK_ASSERT(b.capacity == kLong && b.vals.size() == kLong && b.index < kLong,
               "awesome oscillator ring of other than 34 slots");
}

// Every bar of a run on a full ring.
void cycle(const Run& r, double short_multiplier, double long_multiplier) {
  check_ring(*r.state);
  if (r.n == 0) return;
  const v2d multiplier{short_multiplier, long_multiplier};
  if (r.lines.any_extra()) run<true>(r, multiplier);
  else run<false>(r, multiplier);
  advance_ring(r);
}

double* data_or_null(indicator_types::Line& v, std::size_t at) { return v.empty() ? nullptr : v.data() + at; }

// The lines of an n-bar call and its state seeded over the first 34 bars.
indicator_types::Calculation<IndicatorState> start(const indicator_types::Inputs<kInputs>& inputs,
                                                   indicator_types::OptionalOutputs flags) {
  const auto [high, low] = inputs;
  const std::size_t n = high.size();
  indicator_types::Calculation<IndicatorState> c;
  c.outputs.reserve(4);
  c.outputs.emplace_back(n - kLong);
  c.outputs.emplace_back(indicator_types::selected(flags, 0) ? n - kShort : 0);
  c.outputs.emplace_back(indicator_types::selected(flags, 1) ? n - kLong : 0);
  c.outputs.emplace_back(indicator_types::selected(flags, 2) ? n : 0);
  c.state = IndicatorState{State::init_state(high, low, c.outputs[3], c.outputs[1]), {kShortMultiplier, kLongMultiplier}};
  return c;
}

// The run of a started call: its bars after the first 34.
Run run_of(const indicator_types::Inputs<kInputs>& inputs, indicator_types::Calculation<IndicatorState>& c) {
  auto& o = c.outputs;
  return {inputs[0].data() + kLong,
          inputs[1].data() + kLong,
          inputs[0].size() - kLong,
          &c.state.state,
          {o[0].data(), data_or_null(o[1], kLong - kShort), data_or_null(o[2], 0), data_or_null(o[3], kLong)},
          true};
}

}  // namespace

void cycle_ao(std::span<const double> high, std::span<const double> low, State& s, std::span<double> ao,
              double short_multiplier, double long_multiplier, const Extras& extras) {
  ORVIK_ASSERT(low.size() == high.size() && ao.size() == high.size(), "awesome oscillator lines of other lengths");
  const auto line = [n = high.size()](std::span<double> extra) {
    ORVIK_ASSERT(extra.empty() || extra.size() == n, "awesome oscillator line of another length");
    return extra.empty() ? nullptr : extra.data();
  };
  cycle({high.data(), low.data(), high.size(), &s,
         {ao.data(), line(extras.short_sma), line(extras.long_sma), line(extras.medprice)}},
        short_multiplier, long_multiplier);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>&,
                                                                      indicator_types::OptionalOutputs flags) {
  if (auto ok = common::validate_inputs(std::span<const std::span<const double>>(inputs), min_data()); !ok)
    return types::fail(ok.error());
  auto c = start(inputs, flags);
  cycle(run_of(inputs, c), kShortMultiplier, kLongMultiplier);
  return c;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs outputs;
  outputs.reserve(4);
  outputs.emplace_back(m);
  for (std::size_t i = 0; i < 3; ++i) outputs.emplace_back(indicator_types::selected(flags, i) ? m : 0);
  cycle_ao(inputs[0], inputs[1], state, outputs[0], multipliers.first, multipliers.second,
           {outputs[1], outputs[2], outputs[3]});
  return outputs;
}

void IndicatorState::json_complete() {
  using window_watch::read_check::complete, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = state.seeded();
  const bool fresh_short = complete(state.watches[0], own[0], std::isnan(state.short_sum), Nan::stays);
  const bool fresh_long = complete(state.watches[1], own[1], std::isnan(state.long_sum), Nan::stays);
  if (fresh_short || fresh_long) {
    // The medians oldest first: slot (index + j) mod 34 holds bar j - 34's.
    std::array<double, kLong> medians;
    for (std::size_t j = 0; j < kLong; ++j) medians[j] = state.buffer.vals[(state.buffer.index + j) % kLong];
    if (fresh_short) state.short_sum = afresh(medians.data() + (kLong - kShort), kShort);
    if (fresh_long) state.long_sum = afresh(medians.data(), kLong);
  }
}

std::optional<std::string> IndicatorState::validate() const {
  const auto& b = state.buffer;
  if (b.capacity != kLong || !b.is_valid_ring())
    return "invalid state: the ring must hold 34 slots with `index` and `prev_idx` below its capacity";
  using window_watch::read_check::check, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = state.seeded();
  if (auto m = check(state.watches[0], own[0], std::isnan(state.short_sum), Nan::stays, "state.watches[0]")) return m;
  return check(state.watches[1], own[1], std::isnan(state.long_sum), Nan::stays, "state.watches[1]");
}

}  // namespace orvik::indicators::ao
