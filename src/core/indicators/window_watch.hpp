#pragma once
// When a running window sum takes its sums afresh. A sum slides by adding the
// value that enters and taking away the one that leaves; a value far larger
// than the rest of its window (a decimal slip, a sentinel price, the first
// bar after a long halt) rounds every sum it passes through at its own size,
// and taking it away again leaves that rounding behind for good: a deviation's
// sum of squares keeps an error larger than the deviation itself, a window of
// zeros sums to a residue. So a window sum watches what it takes in, and where
// everything its window still holds is far below the largest value it took
// in since it was last taken afresh, it is taken afresh from the window.
//
// The one rule, for every windowed sum on every path. The watch keeps `peak`,
// the smallest power of two at least every magnitude the sums took in since
// they were last taken afresh (0 before any), and the age of the newest value
// not below `peak / kFactor`. A bar after which no value of the window is
// that large takes the sums afresh, and `peak` becomes the window's own. A
// later, smaller large value cannot hide an earlier one: the peak only falls
// where the sums are taken afresh. A NaN taken in keeps the sums NaN for
// good: the peak becomes NaN and the sums are never taken afresh again. An
// infinity raises the peak to infinity and is forgotten once it has left.
// A window of at most kShort values is summed afresh at every bar, which
// costs no more than sliding it and is exact by construction.
//
// The decision reads the values the sums take in, never the sums, so one
// call, streaming in pieces, a restored state and both lane forms take their
// sums afresh at the same bars. A price series whose values stay within a
// factor of 32 of each other never takes its sums afresh: on such a market
// every bit is what the slide gives.
//
// The decision stands apart from the loops (`Stretches`, compiled once): it
// reads a chunk of magnitudes ahead of the loop, settling it at once where
// its range allows and 64 bars at a time where not, and
// hands the loop the stretches of bars that run as they always ran and the
// bars between them whose sums are taken afresh. A one-series loop takes it
// through `run`, lanes through `lane_walk::watched`.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::window_watch {

// How far below the peak everything a window holds must lie before its sums
// are taken afresh: a value at least kFactor times the rest of its window,
// and so every value at least 100 times its window's other values, is
// forgotten once it has left; windows whose values lie within a factor of 32
// of the peak never are taken afresh. A power of two, so that scaling a
// series by a power of two moves every decision with it.
inline constexpr double kFactor = 64.0;

// Windows of at most this many values are summed afresh at every bar.
inline constexpr std::uint64_t kShort = 3;

// The smallest power of two at least m > 0 (m itself where it is one), the
// largest power of two for a finite m beyond it; 0 for 0 (and NaN), infinity
// for infinity. A finite value above its peak's 2^1023 still counts as large
// beside it. From the bits: the maths library's frexp and ldexp would cost
// more than the bar that asks.
inline double ceiling(double m) {
  if (!(m > 0.0)) return 0.0;
  const auto b = std::bit_cast<std::uint64_t>(m);
  constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t exponent = b >> 52, mantissa = b & kMantissa;
  if (exponent == 0x7ff) return m;  // infinity
  if (exponent == 0) {
    // Subnormal: the bits are the multiple of the least subnormal, whose
    // next power of two (up to the least normal, 2^52 of them) is a bit.
    return std::bit_cast<double>(std::uint64_t{1} << (64 - std::countl_zero(mantissa - 1)));
  }
  if (mantissa == 0) return m;
  return std::bit_cast<double>(std::min<std::uint64_t>(exponent + 1, 0x7fe) << 52);
}

// The larger of two magnitudes (each >= 0 or NaN), NaN where either is: the
// magnitude of a bar whose sums take in several values counts as large
// where any of them is NaN (the processor's max alone lets the first give
// way). Over double, Quad or lanes alike.
template <class T>
[[gnu::always_inline]] inline T larger(const T& a, const T& b) {
  return numeric::select(a == a, numeric::max_or_second(a, b), a);
}

// What a state keeps of its watch between calls.
struct Watch {
  // Until set, by a seed or a saved form that holds it: a state saved
  // before the watch existed has none, and its record derives one from
  // its window (json_complete).
  static constexpr double kUnset = -1.0;

  double peak = kUnset;
  std::uint64_t quiet = 0;  // bars since the newest value not below peak / kFactor

  static constexpr bool json_optional = true;

  bool unset() const { return peak == kUnset; }

  // 0, a power of two, infinity or NaN (a NaN taken in); the age is any
  // count (an age beyond the window only takes the sums afresh at the next
  // bar).
  std::optional<std::string> validate() const {
    if (std::isnan(peak)) return std::nullopt;
    if (peak == 0.0 || std::isinf(peak)) return peak > -1.0 ? std::nullopt : std::optional<std::string>("watch peak");
    if (!(peak > 0.0) || ceiling(peak) != peak) return "watch peak is not 0, a power of two, infinity or NaN";
    return std::nullopt;
  }

  ORVIK_JSON_RECORD(Watch, peak, quiet)
};

// The watches of a record's sums over windows of several lengths (ao's two,
// vosc's two) or of several scales sharing a window (vwma's price times
// volume and volume), one each in a fixed order, saved as an array under one
// field. Each is unset until a seed or a saved form sets it; a state saved
// before the watches existed derives every one from its windows.
template <std::size_t N>
struct Watches : std::array<Watch, N> {
  static constexpr bool json_optional = true;
  bool unset() const {
    for (const Watch& w : *this)
      if (w.unset()) return true;
    return false;
  }
};

// Where a window's magnitudes come from. Where a magnitude is the absolute
// of one series' value (a price, a volume), the decision reads the series
// where it lies (`values`: the value of bar i at values[i]). Else
// fill(context, from, to, out) writes the magnitudes of what bars
// from .. to - 1 take into the window's sums to out[0 .. to - from). Either
// way `from` reaches back as far as 1 - span, into the window before the
// run's first bar, and the decision is compiled once, not per loop:
// `source_of` makes a fill of a callable. Sources of one fill whose `key` is
// the same (not null) read the same values (option lanes of one series):
// they are filled once.
struct Source {
  using Fill = void (*)(const void* context, std::int64_t from, std::int64_t to, double* out);
  const double* values = nullptr;
  Fill fill = nullptr;
  const void* context = nullptr;
  const void* key = nullptr;

  static Source of_values(const double* values) { return {values, nullptr, nullptr, nullptr}; }
};

// A Source over magnitude(i) -> double, the magnitude of bar i; `magnitude`
// must outlive the Source.
template <class Magnitude>
Source source_of(const Magnitude& magnitude, const void* key = nullptr) {
  return {nullptr,
          [](const void* c, std::int64_t from, std::int64_t to, double* out) {
            // A copy: what it captured is then kept in registers, not read
            // again after every store of a magnitude.
            const Magnitude m = *static_cast<const Magnitude*>(c);
            std::int64_t i = from;
            // Four at a time, all four found before any is stored: a store
            // might alias what the next one reads, so one at a time they
            // stay scalar; so they become one vector each of loads,
            // arithmetic and store.
            for (; i + 4 <= to; i += 4) {
              double q[4];
#pragma GCC unroll 4
              for (std::int64_t k = 0; k < 4; ++k) q[k] = m(i + k);
#pragma GCC unroll 4
              for (std::int64_t k = 0; k < 4; ++k) out[i + k - from] = q[k];
            }
            for (; i < to; ++i) out[i - from] = m(i);
          },
          &magnitude, key};
}

// The magnitudes of a window that takes in values[i] at bar i, for `run`.
struct Values {
  const double* values;
};

// The least and largest absolute of a stretch of values, and whether a NaN
// is among them: a stretch whose every magnitude lies between a window's
// floor and its peak settles without a look at each.
struct Range {
  double low = 0.0;
  double top = 0.0;
  bool nan = false;
  static Range of(const double* values, std::size_t n);
};

// The ranges of a run's chunks of one series, found once for every window
// that takes in its values (the option lanes of one series), as they are
// first asked.
class Ranges {
 public:
  Ranges(const double* values, std::size_t bars);
  const double* values() const { return values_; }
  const Range& at(std::size_t chunk);

 private:
  const double* values_;
  std::size_t bars_;
  std::vector<Range> ranges_;
};

// The rule for one window over one run of bars, bar 0 the run's first.
class Decision {
 public:
  Decision() = default;
  // Over windows of `span` values, from a saved watch.
  Decision(const Watch& w, std::uint64_t span);

  // Bars t .. end - 1, whose magnitudes are the absolutes of m[0 .. end - t):
  // the first after which the sums are taken afresh (then `restart`), or
  // `end`; the decision is past every bar before it.
  std::int64_t advance(const double* m, std::int64_t t, std::int64_t end);
  // Bars t .. end - 1 at once where their magnitudes' range `r` lies between
  // the floor and the peak: none of them moves the peak or leaves a window
  // without a large value. Whether it did.
  bool settle(const Range& r, std::int64_t end);
  // The sums were taken afresh after bar t: the peak becomes the window's
  // own, its magnitudes read from `source`.
  void restart(std::int64_t t, const Source& source);
  // The watch to keep after `bars` bars (0 .. bars - 1) have run.
  Watch stop(std::size_t bars) const;

  std::uint64_t span() const { return static_cast<std::uint64_t>(span_); }
  // Whether a NaN was taken in (the sums are never taken afresh again).
  bool nan() const { return peak_ != peak_; }
  // Bar t took in a NaN.
  void take_nan(std::int64_t t);
  // A window short enough to be summed afresh at every bar (while it has
  // taken in no NaN).
  bool every_bar() const { return span() <= kShort; }

 private:
  bool enter(double m, std::int64_t t);
  void set_peak(double p);
  std::int64_t first_trouble(std::uint64_t small, std::uint64_t over, std::int64_t t) const;
  std::int64_t newest(std::uint64_t small, std::int64_t t, std::int64_t bars) const;

  double peak_ = 0.0;
  double floor_ = 0.0;
  std::int64_t last_ = 0;  // the bar of the newest value not below the floor
  std::int64_t span_ = 1;
};

// A seed's watch: the sums were just taken from a window of `span` values,
// whose magnitudes `source` reads at bars 1 - span .. 0.
Watch seeded(std::uint64_t span, const Source& source);

// The same for magnitude(k), k = 0 .. span - 1, the oldest first.
template <class Magnitude>
  requires(!std::is_same_v<std::remove_cvref_t<Magnitude>, Source>)
Watch seeded(std::uint64_t span, Magnitude&& magnitude) {
  const auto shifted = [&](std::int64_t i) { return static_cast<double>(magnitude(i + static_cast<std::int64_t>(span) - 1)); };
  return seeded(span, source_of(shifted));
}

// Bars [from, to) that run as they always ran, each taking the windows in
// `every` afresh (those summed afresh at every bar, bit i: window i as
// added), then, where `fresh` is not 0, bar `to`, after which the windows in
// `fresh` take their sums afresh. Where `fresh` is 0 the stretch only breaks
// at `to` (the run's end, or a window's set `every` changing).
struct Stretch {
  std::size_t from = 0;
  std::size_t to = 0;
  unsigned fresh = 0;
  unsigned every = 0;
};

// The decisions of the windows one loop slides its sums over (a lane's
// windows, or a pair of lanes'), for a run of `bars` bars: the loop asks
// `next` for its stretches and runs each; after the run, `watch(i)` is
// window i's to keep. The magnitudes are read kChunk bars ahead of the
// loop, while they are in the cache for it.
class Stretches {
 public:
  static constexpr std::size_t kMost = 8;
  static constexpr std::size_t kChunk = 512;

  explicit Stretches(std::size_t bars) : bars_(bars) { nan_at_.fill(kNever); }
  Stretches(const Stretches&) = delete;
  Stretches& operator=(const Stretches&) = delete;

  // Window `size()` from here on, from its saved watch; `ranges`, where
  // given, the chunks' ranges of the values `source` reads.
  void add(const Watch& w, std::uint64_t span, const Source& source, Ranges* ranges = nullptr);
  std::size_t size() const { return count_; }
  // Whether window i is summed afresh at every bar (until a NaN stops it).
  bool every_bar(std::size_t i) const { return decisions_[i].every_bar(); }

  bool next(Stretch& s);
  // After the last stretch.
  Watch watch(std::size_t i) const { return decisions_[i].stop(bars_); }

 private:
  static constexpr std::size_t kNever = ~std::size_t{0};

  void decide();
  void finish();
  // The windows summed afresh at every bar that have taken in no NaN before
  // bar t.
  unsigned every_at(std::size_t t) const;

  std::size_t bars_;
  std::size_t count_ = 0;
  std::size_t at_ = 0;        // the first bar not handed out
  std::size_t decided_ = 0;   // bars [chunk_, decided_) decided
  std::size_t chunk_ = 0;
  bool finished_ = false;
  std::array<Decision, kMost> decisions_;
  std::array<Source, kMost> sources_;
  std::array<Ranges*, kMost> ranges_{};
  // The bar at which a window summed afresh at every bar takes in a NaN.
  std::array<std::size_t, kMost> nan_at_;
  std::array<std::array<std::uint64_t, kChunk / 64>, kMost> fresh_{};
  std::vector<double> magnitudes_;
};

// Two sums a loop carries from bar to bar, each in a register of its own:
// sums that come in by value as a pair and move alike, the compiler packs
// into one vector built in memory, and every bar then waits on the store of
// the one before. Called after each bar's move.
[[gnu::always_inline]] inline void apart(double& a, double& b) { asm("" : "+x"(a), "+x"(b)); }

// The one way a one-series loop takes the rule: bars [0, n) of a loop whose
// sums, carried in `s`, slide over N windows (watches[k], of span spans[k]):
//   magnitude(k, i) -> double: what bar i takes into window k's sums, for
//     any i from 1 - spans[k] on; or, where each window takes in a series'
//     values, an array of N `Values` (bar i's at values[i]);
//   plain(s, from, to) -> s: bars [from, to) as the loop always ran them;
//   careful(s, t, fresh) -> s: bar t, the sums of window k taken afresh
//     from the window after it where bit k of `fresh` is set; or, for a loop
//     that gains by taking such bars together (a window of three or fewer
//     values is taken afresh at every bar), careful(s, from, to, fresh) ->
//     s, bars [from, to) each so.
// The sums go in and out by value: a loop whose sums are reachable through
// a reference keeps them in memory, every store of an output possibly
// aliasing them.
namespace detail {

// A stretch of a loop's plain bars, a function of its own: inlined into
// `run`, where the sums live across the decision's calls, the compiler keeps
// them in memory, and every bar waits on a store and a load. The loop's
// closure goes by value: through a reference, what it captured is loaded
// again after every output store.
template <class S, class Plain>
[[gnu::noinline, gnu::flatten]] S plain_stretch(Plain plain, S s, std::size_t from, std::size_t to) {
  return plain(s, from, to);
}

// A stretch of bars each of which takes some windows afresh (those summed
// afresh at every bar, or the one bar after which the windows in `every`
// are taken afresh), out of line for the same reasons.
template <class S, class Careful>
[[gnu::noinline, gnu::flatten]] S every_stretch(Careful careful, S s, std::size_t from, std::size_t to, unsigned every) {
  if constexpr (std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t, unsigned>) {
    return careful(s, from, to, every);
  } else {
    for (std::size_t t = from; t < to; ++t) s = careful(s, t, every);
    return s;
  }
}

// The careful bar of one window, or its stretch form, as `run` over N
// windows calls it: with the mask of the windows to take afresh, which for
// one window says nothing.
template <class S, class Careful>
struct OneWindow {
  Careful careful;
  S operator()(S s, std::size_t t, unsigned) const
    requires std::is_invocable_r_v<S, const Careful&, S, std::size_t>
  {
    return careful(s, t);
  }
  S operator()(S s, std::size_t from, std::size_t to, unsigned) const
    requires std::is_invocable_r_v<S, const Careful&, S, std::size_t, std::size_t>
  {
    return careful(s, from, to);
  }
};

// Window K's magnitudes, as a Source reads them: K known where the loop
// that fills them is compiled, so that a magnitude that tests which window
// it is for loses the test, and the fill is one plain loop.
template <class Magnitude, std::size_t K>
struct Window {
  Magnitude magnitude;
  double operator()(std::int64_t i) const { return static_cast<double>(magnitude(K, i)); }
};

// The loop's stretches as the decisions hand them out; each window's watch
// after the run.
template <std::size_t N, class S, class Plain, class Careful>
S stretches_of(Stretches& stretches, S s, const std::array<Watch*, N>& watches, Plain& plain, Careful& careful) {
  Stretch r;
  while (stretches.next(r)) {
    if (r.every == 0) s = plain_stretch(plain, s, r.from, r.to);
    else s = every_stretch(careful, s, r.from, r.to, r.every);
    if (r.fresh != 0) s = every_stretch(careful, s, r.to, r.to + 1, r.fresh);
  }
  for (std::size_t k = 0; k < N; ++k) *watches[k] = stretches.watch(k);
  return s;
}

}  // namespace detail

template <std::size_t N, class S, class Magnitude, class Plain, class Careful>
  requires(std::is_invocable_r_v<double, const Magnitude&, std::size_t, std::int64_t> ||
           std::is_same_v<Magnitude, std::array<Values, N>>) &&
          std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t> &&
          (std::is_invocable_r_v<S, Careful&, S, std::size_t, unsigned> ||
           std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t, unsigned>)
S run(S s, const std::array<Watch*, N>& watches, const std::array<std::uint64_t, N>& spans, std::size_t n,
      const Magnitude& magnitude, Plain&& plain, Careful&& careful) {
  static_assert(N >= 1 && N <= Stretches::kMost);
  Stretches stretches(n);
  if constexpr (std::is_same_v<Magnitude, std::array<Values, N>>) {
    for (std::size_t k = 0; k < N; ++k) stretches.add(*watches[k], spans[k], Source::of_values(magnitude[k].values));
    return detail::stretches_of(stretches, s, watches, plain, careful);
  } else {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
      const std::tuple<detail::Window<Magnitude, K>...> windows{detail::Window<Magnitude, K>{magnitude}...};
      (stretches.add(*watches[K], spans[K], source_of(std::get<K>(windows))), ...);
      return detail::stretches_of(stretches, s, watches, plain, careful);
    }(std::make_index_sequence<N>{});
  }
}

// One window: magnitude(i) (or Values), careful(s, t) or its stretch form
// careful(s, from, to).
template <class S, class Magnitude, class Plain, class Careful>
  requires(std::is_invocable_r_v<double, const Magnitude&, std::int64_t> || std::is_same_v<Magnitude, Values>) &&
          std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t> &&
          (std::is_invocable_r_v<S, Careful&, S, std::size_t> ||
           std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t>)
S run(S s, Watch& watch, std::uint64_t span, std::size_t n, const Magnitude& magnitude, Plain&& plain,
      Careful&& careful) {
  // The loop's closure by value, as the stretches take it.
  const detail::OneWindow<S, std::remove_cvref_t<Careful>> one{careful};
  if constexpr (std::is_same_v<Magnitude, Values>) {
    return run<1>(s, std::array<Watch*, 1>{&watch}, std::array<std::uint64_t, 1>{span}, n,
                  std::array<Values, 1>{magnitude}, plain, one);
  } else {
    return run<1>(
        s, std::array<Watch*, 1>{&watch}, std::array<std::uint64_t, 1>{span}, n,
        [&](std::size_t, std::int64_t i) { return static_cast<double>(magnitude(i)); }, plain, one);
  }
}

}  // namespace orvik::indicators::window_watch

namespace orvik::json {

// Watches<N> is saved as the array of its watches.
template <std::size_t N>
struct Serde<indicators::window_watch::Watches<N>> {
  using Array = std::array<indicators::window_watch::Watch, N>;
  static void write(Writer& w, const indicators::window_watch::Watches<N>& v) {
    Serde<Array>::write(w, static_cast<const Array&>(v));
  }
  static indicators::window_watch::Watches<N> read(Reader& r) {
    indicators::window_watch::Watches<N> out;
    static_cast<Array&>(out) = Serde<Array>::read(r);
    return out;
  }
};

}  // namespace orvik::json

