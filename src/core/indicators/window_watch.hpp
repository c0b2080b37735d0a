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
// factor of 32 of each other never takes its sums afresh by the rule: on such
// a market every bit is what the slide gives, but for the drift's refreshes
// (kDrift), at the same bars on every path.
//
// The decision stands apart from the loops (`Chunks`, compiled once), and
// follows them a chunk at a time: a loop runs a chunk as if no window took
// its sums afresh, finding the scale of what its windows take in as it reads
// it (a few vector operations a bar beside the loop's own, `Seen`), and the
// decision then settles the chunk from that scale; where it cannot, it marks
// the chunk's magnitudes 64 bars at a time, or goes bar by bar where bars
// that go through the rule come every few dozen, and a chunk where a window
// is taken afresh runs again, from what the loop carried before it, through
// its events (`drive`). A loop that writes what a later bar reads (a ring)
// has its chunks decided before it runs them (Order::ahead). A one-series
// loop takes the rule through `run`; lanes take it through one decision
// object, lane_walk's Decisions, in whichever form their loop needs:
// `lane_walk::watched` for a step over taps, `lane_walk::Decided` for a
// kernel that steps its own bars, `lane_walk::own_loop` for one that steps
// its lanes together from readings of its own.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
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

// How far ahead (bars) a loop over series that come from memory asks for
// their values: a lane alone, or four lanes of distinct series, are more
// streams than the prefetchers keep ahead of over a long run (2 KiB).
inline constexpr std::size_t kFetchAhead = 256;

// body(k) for k = from .. to − 1 in order: the loop that takes a window's
// sums afresh. Where its count is known where it is compiled (a pair of
// lanes of one short span, a one-series bar loop compiled per span: by_span)
// it is unrolled, and a window of at most kShort values is straight-line
// code, cheaper than sliding it; a count known only at run time keeps the
// plain loop, which an unrolled one would make pay for its remainder at
// every bar.
template <class Body>
[[gnu::always_inline]] inline void afresh_each(std::uint64_t from, std::uint64_t to, Body&& body) {
  if (__builtin_constant_p(to - from)) {
#pragma GCC unroll 4
    for (std::uint64_t k = from; k < to; ++k) body(k);
  } else {
    for (std::uint64_t k = from; k < to; ++k) body(k);
  }
}

// f(span), the span a constant where it is a short window's (1 .. kShort),
// else the count itself: a one-series loop whose bars each sum their window
// afresh (careful's stretch form), compiled once per short span, does so in
// straight-line code.
template <class F>
[[gnu::always_inline]] inline decltype(auto) by_span(std::uint64_t span, F&& f) {
  static_assert(kShort == 3);
  switch (span) {
    case 1: return f(std::integral_constant<std::uint64_t, 1>{});
    case 2: return f(std::integral_constant<std::uint64_t, 2>{});
    case 3: return f(std::integral_constant<std::uint64_t, 3>{});
    default: return f(span);
  }
}

// f(std::integral_constant<std::size_t, K>{}) for K = 0 .. N − 1 in order,
// each index a constant: a lane's or a window's sums indexed by it stay in
// registers, where written through an index known only at run time they
// went through the stack, and the next vector load of them waited for the
// store (most of the cost of a bar that takes a short window afresh).
template <std::size_t N, class F>
[[gnu::always_inline]] inline void each_index(F&& f) {
  [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
    (f(std::integral_constant<std::size_t, K>{}), ...);
  }(std::make_index_sequence<N>{});
}

// The terms of a short window of N values (N a span of by_span) carried
// from bar to bar, oldest first, each by constant index (so in registers):
// a bar forms only the one term that enters, and its sum is taken afresh
// from all of them, from `zero` and oldest first, as a window's fresh sum
// adds them.
template <class T, std::size_t N>
class ShortTerms {
 public:
  // The N − 1 terms before the first bar, older(K) the K-th oldest.
  template <class Older>
  explicit ShortTerms(Older&& older) {
    each_index<N - 1>([&](auto k) __attribute__((always_inline)) { terms_[k] = older(k()); });
  }
  // The window's sum with `entering` its newest term; the oldest then
  // leaves, for the next bar.
  T sum(const T& entering, T zero) {
    terms_[N - 1] = entering;
    each_index<N>([&](auto k) __attribute__((always_inline)) { zero = zero + terms_[k]; });
    each_index<N - 1>([&](auto k) __attribute__((always_inline)) { terms_[k] = terms_[k + 1]; });
    return zero;
  }

 private:
  std::array<T, N> terms_;
};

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

// A window's sums slid for long enough drift from their window's own sum
// (each slide rounds), the weighted ones the faster: so they are also taken
// afresh once kDrift bars, and at least 64 windows, have passed since they
// last were, whatever the window holds. A power of two, so that a window's
// refreshes fall at the same bars on every path; the fresh sum of its window
// then costs at most a 64th of an addition a bar.
inline constexpr std::uint64_t kDrift = 4096;
constexpr std::uint64_t drift_bars(std::uint64_t span) {
  constexpr std::uint64_t most = std::uint64_t{1} << 62;
  return span >= most / 64 ? most : std::bit_ceil(std::max(kDrift, 64 * span));
}

// Bars since a window's sums were last taken afresh: a field saved states
// from before it lack, which then count from where they are restored.
struct Since {
  std::uint64_t bars = 0;
  static constexpr bool json_optional = true;
};

// What a state keeps of its watch between calls.
struct Watch {
  // Until set, by a seed or a saved form that holds it: a state saved
  // before the watch existed has none, and its record derives one from
  // its window (json_complete).
  static constexpr double kUnset = -1.0;

  double peak = kUnset;
  std::uint64_t quiet = 0;  // bars since the newest value not below peak / kFactor
  Since since;              // bars since the sums were last taken afresh

  Watch() = default;
  Watch(double p, std::uint64_t q, Since s = {}) : peak(p), quiet(q), since(s) {}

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

  ORVIK_JSON_RECORD(Watch, peak, quiet, since)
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

// A watch read from a saved state, beside the sums it watches: a saved state
// is outside input, and a watch that forgot a magnitude its window still
// holds would keep that value's rounding in the sums for good. Checked and
// completed by the record that holds both, against `own`, the watch a seed
// would take from the window (its peak the ceiling of the window's
// magnitudes, NaN where one is NaN).
namespace read_check {

// What a NaN does to the sums: they keep it for good (the watch's rule),
// or they skip it (a NaN change counted as 0, a NaN sum replaced by a fresh
// one once the NaN has left), so that a watch never holds a NaN.
enum class Nan { stays, skipped };

// Below this peak no sum of finite values reaches infinity (a square or a
// product of two such values, over any window a state can hold), so NaN
// sums beside it took in a NaN; at and above it they may be infinities that
// cancelled, which the sums forget once they have left.
inline constexpr double kOverflowing = 0x1p448;

// The reader's error for watch `name` (a field, or a field's element),
// where it cannot stand beside its sums: a peak below the window's own
// ceiling, or (where a NaN stays) a NaN peak beside sums that are all
// finite.
inline std::optional<std::string> check(const Watch& w, const Watch& own, bool sums_nan, Nan nan,
                                        const std::string& name = "watch") {
  if (w.unset()) return std::nullopt;
  if (std::isnan(w.peak)) {
    if (nan == Nan::stays && !sums_nan)
      return "invalid state: `" + name + "` peak is NaN beside sums that are all finite (a NaN taken in keeps them NaN)";
    return std::nullopt;
  }
  if (w.peak < own.peak) {
    std::string m = "invalid state: `" + name + "` peak ";
    json::append_number(m, w.peak);
    m += " is below ";
    json::append_number(m, own.peak);
    return m + ", the ceiling of the magnitudes its window holds";
  }
  return std::nullopt;
}

// After `check`: the watch the record keeps. A record saved before the
// watch existed takes the window's own; a NaN sum (below kOverflowing,
// where a NaN stays) a NaN peak, as the same bars streamed give it; where
// NaN is skipped, a NaN peak (saved before it was) the window's own.
// Returns whether the sums are to be taken afresh from the window: a record
// saved before the watch, whose sums may carry a residue of values long
// gone, does so once, unless its sums keep a NaN.
inline bool complete(Watch& w, const Watch& own, bool sums_nan, Nan nan) {
  const bool before = w.unset();
  if (before) w = own;
  if (nan == Nan::skipped) {
    if (std::isnan(w.peak)) w = own;
  } else if (sums_nan && !(w.peak >= kOverflowing)) {
    w = {std::numeric_limits<double>::quiet_NaN(), 0};
  }
  return before && !std::isnan(w.peak);
}

// Whether any of the values is NaN.
template <class... T>
bool any_nan(const T&... v) {
  return (std::isnan(v) || ...);
}

}  // namespace read_check

// The scale of a stretch of magnitudes, read from the top sixteen bits of
// each (its sign, exponent and first four bits of mantissa) as a signed
// number: the least and largest of them. A magnitude's order as a number
// and as these bits agree, and a window's floor and peak are powers of two,
// so whether every magnitude of the stretch lies between them is told from
// the two at once, without a look at each value: two integer operations per
// vector of values. What the two cannot tell (the largest within a
// sixteenth above a power of two, a subnormal bound, a NaN whose sign bit is
// set) the exact range tells (`Range`).
struct Scale {
  std::int16_t least = 0x7fff;
  std::int16_t most = -0x8000;
  // Whether a NaN may be among the values (an infinity may be taken for one).
  bool may_hold_nan() const;
  // What a loop that sums its windows afresh at every bar hands their
  // decisions where none of those sums is NaN: all such a window's decision
  // asks of its scale is whether a NaN came in (a NaN ends that; nothing
  // else it takes in stays in its sums). No other window may be handed it.
  static constexpr Scale without_nan() { return {0, 0}; }
};

namespace detail {
#ifdef __AVX2__
using Shorts = std::int16_t __attribute__((vector_size(32)));
#else
using Shorts = std::int16_t __attribute__((vector_size(16)));
#endif

// The top sixteen bits of a double, as a signed number.
[[gnu::always_inline]] inline std::int16_t top16(double v) {
  return static_cast<std::int16_t>(std::bit_cast<std::uint64_t>(v) >> 48);
}

// `s` widened by the least and largest top sixteen bits that vectors of
// them hold: a double's are the fourth of its lanes.
[[gnu::always_inline]] inline Scale widened(Scale s, const Shorts& least, const Shorts& most) {
  for (std::size_t k = 3; k < sizeof(Shorts) / 2; k += 4) {
    s.least = std::min(s.least, least[k]);
    s.most = std::max(s.most, most[k]);
  }
  return s;
}

// The lanes of a four-wide comparison as four bits, lane j in bit j.
template <class M>
[[gnu::always_inline]] inline unsigned four_bits(const M& m) {
#ifdef __AVX__
  return static_cast<unsigned>(__builtin_ia32_movmskpd256(reinterpret_cast<numeric::v4d>(m.v)));
#else
  return static_cast<unsigned>(__builtin_ia32_movmskpd(std::bit_cast<numeric::v2d>(m.p[0])) |
                               (__builtin_ia32_movmskpd(std::bit_cast<numeric::v2d>(m.p[1])) << 2));
#endif
}
}  // namespace detail

// The scale of values as they are found, four at a time or one, for magnitudes
// found only to learn their scale: nothing is stored, and each four cost two
// operations more.
class Scaling {
 public:
  Scaling() {
    for (std::size_t k = 0; k < sizeof(detail::Shorts) / 2; ++k) {
      least_[k] = 0x7fff;
      most_[k] = -0x8000;
    }
  }
  [[gnu::always_inline]] void add(const numeric::Quad& four) {
    static_assert(sizeof four == 4 * sizeof(double));
    for (std::size_t at = 0; at < sizeof four; at += sizeof(detail::Shorts)) {
      detail::Shorts v;
      std::memcpy(&v, reinterpret_cast<const char*>(&four) + at, sizeof v);
      least_ = v < least_ ? v : least_;
      most_ = v > most_ ? v : most_;
    }
  }
  [[gnu::always_inline]] void add(double v) {
    const std::int16_t top = detail::top16(v);
    one_.least = std::min(one_.least, top);
    one_.most = std::max(one_.most, top);
  }
  // Another's values, as if met here: a stretch found in two scalings, each
  // taking every other four, then counts as one.
  [[gnu::always_inline]] void add(const Scaling& other) {
    least_ = other.least_ < least_ ? other.least_ : least_;
    most_ = other.most_ > most_ ? other.most_ : most_;
    one_.least = std::min(one_.least, other.one_.least);
    one_.most = std::max(one_.most, other.one_.most);
  }
  Scale scale() const { return detail::widened(one_, least_, most_); }
#ifdef __AVX2__
  // Of the fours' element l alone (a vector of four lanes a bar, or a
  // pair's two bars side by side), where a vector holds the four: the
  // values met one at a time not among them.
  Scale lane(std::size_t l) const { return {least_[4 * l + 3], most_[4 * l + 3]}; }
#endif

 private:
  detail::Shorts least_, most_;
  Scale one_;
};

// The scale of the magnitudes of values met two at a time (a 16-byte load of
// a lane's two bars), as a loop that reads them anyway finds it: three
// operations a load, beside the loop's own work, where a look at them after
// the loop would read them all again.
class PairScaling {
 public:
  using Shorts8 = std::int16_t __attribute__((vector_size(16)));
  PairScaling() {
    for (std::size_t k = 0; k < 8; ++k) {
      least_[k] = 0x7fff;
      most_[k] = -0x8000;
    }
  }
  [[gnu::always_inline]] void add(const numeric::v2d& two) {
    using Bits = std::uint64_t __attribute__((vector_size(16)));
    constexpr Bits kMagnitude = {~(std::uint64_t{1} << 63), ~(std::uint64_t{1} << 63)};
    const Shorts8 v = std::bit_cast<Shorts8>(std::bit_cast<Bits>(two) & kMagnitude);
    least_ = v < least_ ? v : least_;
    most_ = v > most_ ? v : most_;
  }
  // Two pairs at once (a pair's two bars): on a level with 32-byte
  // vectors one operation a bound for both, where each pair alone takes
  // its own (the pair loops are short enough for it to count).
  [[gnu::always_inline]] void add(const numeric::v2d& a, const numeric::v2d& b) {
#ifdef __AVX2__
    wide_.add(numeric::abs(numeric::Quad{numeric::v4d(__builtin_shufflevector(a, b, 0, 1, 2, 3))}));
#else
    add(a);
    add(b);
#endif
  }
  // A lane's four bars, read as one vector: both halves of `half` see
  // them where they fall (bars 0 and 2 in half 0, 1 and 3 in half 1; a
  // lane alone asks for the scale of both).
  [[gnu::always_inline]] void add(const numeric::Quad& four) {
#ifdef __AVX2__
    wide_.add(numeric::abs(four));
#else
    add(four.p[0]);
    add(four.p[1]);
#endif
  }
  // One value, met alone (a one-series loop's term of a bar): in both
  // halves, which costs less than keeping the other half clear.
  [[gnu::always_inline]] void add(double one) { add(numeric::v2d{one, one}); }
  Scale scale() const {
    const Scale h0 = half(0), h1 = half(1);
    return {std::min(h0.least, h1.least), std::max(h0.most, h1.most)};
  }
  // Of the values met in half h alone (each pair a bar of two lanes).
  Scale half(std::size_t h) const {
    const std::size_t k = h == 0 ? 3 : 7;
#ifdef __AVX2__
    const Scale first = wide_.lane(h), second = wide_.lane(h + 2);
    return {std::min({least_[k], first.least, second.least}), std::max({most_[k], first.most, second.most})};
#else
    return {least_[k], most_[k]};
#endif
  }

 private:
  Shorts8 least_, most_;
#ifdef __AVX2__
  Scaling wide_;  // pairs met two at a time
#endif
};

// The least and largest of magnitudes, and whether a NaN is among them.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double top = 0.0;
  bool nan = false;
};

// Of up to 64 bars' magnitudes, as bits (bar j in bit j): those below a
// floor (`small`) and those not at most a peak (`over`: above it, or NaN).
struct Marks {
  std::uint64_t small = 0;
  std::uint64_t over = 0;
};

// The marks of a stretch's blocks of 64 bars (from its first bar on), found
// by the loop that runs the stretch as it read their magnitudes, against the
// floor and peak the decision last marked against. A window whose
// magnitudes cross 0 (qstick's bodies) never settles a chunk from its
// scale, so the decision marks every block of it, reading the magnitudes
// again after a loop that spends its bars waiting on its sum, beside which
// the marking would have cost nothing. Where the decision asks a block
// against the bounds the loop marked it against (through a chunk whose peak
// stands, every block), it takes the loop's; else it marks the block
// itself. A reading of magnitudes (`R` of `Reading`) that holds one says so
// by `found`, which asks `find`.
class LoopMarks {
 public:
  static constexpr std::int64_t kBlocks = 16;  // a chunk's

  explicit LoopMarks(const Watch& w) : floor_(w.peak / kFactor), peak_(w.peak) {}

  // The bounds to mark the next stretch against: those last asked.
  double floor() const { return floor_; }
  double peak() const { return peak_; }
  // The same against the bounds given: the decision's where the chunk
  // starts, as a loop that follows the rule (Seen::ruled) finds them.
  void begin(std::int64_t from, double floor, double peak) {
    floor_ = floor;
    peak_ = peak;
    begin(from);
  }
  // A stretch from bar `from` on, marked against floor() and peak().
  void begin(std::int64_t from) {
    from_ = from;
    count_ = 0;
    floor_marked_ = floor_;
    peak_marked_ = peak_;
  }
  // The stretch's next block, none of its magnitudes above the peak (or
  // NaN): the bars below the floor (bar j of the block in bit j).
  void add(std::uint64_t small) {
    if (count_ < kBlocks) small_[static_cast<std::size_t>(count_++)] = small;
  }
  // Reading::marks's question: into `out`, where the loop marked the block.
  bool find(std::int64_t from, std::int64_t n, double floor, double peak, Marks& out) {
    floor_ = floor;
    peak_ = peak;
    const std::int64_t at = from - from_;
    if (n != 64 || at < 0 || at % 64 != 0 || at / 64 >= count_ || floor != floor_marked_ || peak != peak_marked_)
      return false;
    out = {small_[static_cast<std::size_t>(at / 64)], 0};
    return true;
  }

 private:
  double floor_, peak_;
  double floor_marked_ = 0.0, peak_marked_ = 0.0;
  std::int64_t from_ = 0, count_ = 0;
  std::array<std::uint64_t, kBlocks> small_;
};

// Where a window's magnitudes come from: what bars from .. to - 1 take into
// the window's sums, for any `from` from 1 - span on (into the window before
// the run's first bar), as the decision asks them, through functions of a
// context compiled once per kind of magnitude:
//   fill(context, from, to, out): the magnitudes, to out[0 .. to - from);
//   scale / range(context, from, to): their scale, their exact range;
//   marks(context, from, n, floor, peak): of bars from .. from + n - 1 (n <=
//     64), those below `floor` and those not at most `peak`.
// A chunk that settles needs only its scale, one that does not its marks:
// magnitudes found cheaply (`cheap`: a few operations on four bars at a
// time) are found again for each, others are written out once a chunk and
// read from there (`fill` to a buffer). Where a magnitude is the
// absolute of one series' value (a price, a volume), `values` is the series
// (bar i's at values[i]), and windows over the same series share its scales.
// Sources whose `key` is the same (not null) read the same magnitudes
// (option lanes of one series).
struct Source {
  using Fill = void (*)(const void* context, std::int64_t from, std::int64_t to, double* out);
  using ScaleOf = Scale (*)(const void* context, std::int64_t from, std::int64_t to);
  using RangeOf = Range (*)(const void* context, std::int64_t from, std::int64_t to);
  using MarksOf = Marks (*)(const void* context, std::int64_t from, std::int64_t n, double floor, double peak);
  // No member initializers: a loop's decisions hold arrays of sources for
  // their windows, set as each is added, and a run of a few thousand bars
  // would pay for clearing them all.
  const void* context;
  Fill fill;
  ScaleOf scale;
  RangeOf range;
  MarksOf marks;
  const double* values;
  const void* key;
  bool cheap;

  // The absolutes of a series' values: the functions that read them the
  // same for every series (`absolutes`, compiled once), set here, where a
  // call would hand the source back through memory, and the decisions' copy
  // of it wait on the stores.
  static Source of_values(const double* values) {
    Source s = absolutes;
    s.context = values;
    s.values = values;
    return s;
  }
  static const Source absolutes;
};

// A kind of magnitude, read four bars at a time (a Quad of bars i .. i + 3,
// from bar `first()` on) or one at a time (bar i, any i): the Source of one
// (`source_of`) reads it through these, and `R::of(context)` turns a context
// back into one.
template <class R>
struct Reading {
  // Bars [from, to) of r, each as one(i, magnitude) where four at a time
  // cannot go (before r's first bar, and the last few), four at a time as
  // four(i, magnitudes) elsewhere. A copy of r: what it holds is then kept
  // in registers, not read again after every store.
  template <class One, class Four>
  [[gnu::always_inline]] static void each(const void* c, std::int64_t from, std::int64_t to, One&& one,
                                          Four&& four) {
    const R r = R::of(c);
    std::int64_t i = from;
    for (; i < to && i < r.first(); ++i) one(i, r.one(i));
    for (; i + 4 <= to; i += 4) four(i, r.four(i));
    for (; i < to; ++i) one(i, r.one(i));
  }
  // The same, eight bars at a time as eight(i, bars i .., bars i + 4 ..)
  // where they come so: a bound kept over a stretch goes in two chains, one
  // for each four. Kept in one, each vector's bound waited on the one
  // before it, and a chunk's scale took twice the time of its loads.
  template <class One, class Four, class Eight>
  [[gnu::always_inline]] static void each(const void* c, std::int64_t from, std::int64_t to, One&& one,
                                          Four&& four, Eight&& eight) {
    const R r = R::of(c);
    std::int64_t i = from;
    for (; i < to && i < r.first(); ++i) one(i, r.one(i));
    for (; i + 8 <= to; i += 8) eight(i, r.four(i), r.four(i + 4));
    for (; i + 4 <= to; i += 4) four(i, r.four(i));
    for (; i < to; ++i) one(i, r.one(i));
  }
  static void fill(const void* c, std::int64_t from, std::int64_t to, double* out) {
    each(
        c, from, to, [&](std::int64_t i, double m) { out[i - from] = m; },
        [&](std::int64_t i, const numeric::Quad& q) { q.store(out + (i - from)); });
  }
  static Scale scale(const void* c, std::int64_t from, std::int64_t to) {
    Scaling scaling, second;
    each(
        c, from, to, [&](std::int64_t, double m) { scaling.add(m); },
        [&](std::int64_t, const numeric::Quad& q) { scaling.add(q); },
        [&](std::int64_t, const numeric::Quad& a, const numeric::Quad& b) {
          scaling.add(a);
          second.add(b);
        });
    scaling.add(second);
    return scaling.scale();
  }
  static Range range(const void* c, std::int64_t from, std::int64_t to) {
    using numeric::Quad;
    // Two of each, every other four in the second (each's eight).
    Quad low = Quad::splat(std::numeric_limits<double>::infinity()), top = Quad::splat(0.0), sum = top;
    Quad low2 = low, top2 = top, sum2 = sum;
    Range out;
    // Both pass a NaN over; the sum of magnitudes is NaN only where one is.
    const auto add = [](const Quad& q, Quad& l, Quad& t, Quad& s) __attribute__((always_inline)) {
      l = numeric::min_or_second(q, l);
      t = numeric::max_or_second(q, t);
      s = s + q;
    };
    each(
        c, from, to,
        [&](std::int64_t, double m) {
          out.low = m < out.low ? m : out.low;
          out.top = m > out.top ? m : out.top;
          out.nan = out.nan || m != m;
        },
        [&](std::int64_t, const Quad& q) { add(q, low, top, sum); },
        [&](std::int64_t, const Quad& a, const Quad& b) {
          add(a, low, top, sum);
          add(b, low2, top2, sum2);
        });
    low = numeric::min_or_second(low2, low);
    top = numeric::max_or_second(top2, top);
    sum = sum + sum2;
    for (std::size_t k = 0; k < 4; ++k) {
      out.low = std::min(out.low, low[k]);
      out.top = std::max(out.top, top[k]);
      out.nan = out.nan || sum[k] != sum[k];
    }
    return out;
  }
  static Marks marks(const void* c, std::int64_t from, std::int64_t n, double floor, double peak) {
    // A block the loop already marked as it read it, against these bounds
    // (LoopMarks), is not read again; the reading apart, so that a block
    // found costs no more than the question (the reading's frame and
    // registers are set up only where it runs).
    if constexpr (requires(const R& r, Marks& out) {
                    { r.found(from, n, floor, peak, out) } -> std::same_as<bool>;
                  }) {
      if (Marks found; R::of(c).found(from, n, floor, peak, found)) return found;
      return read_apart(c, from, n, floor, peak);
    } else {
      return read(c, from, n, floor, peak);
    }
  }
  [[gnu::noinline]] static Marks read_apart(const void* c, std::int64_t from, std::int64_t n, double floor,
                                            double peak) {
    return read(c, from, n, floor, peak);
  }
  [[gnu::always_inline]] static Marks read(const void* c, std::int64_t from, std::int64_t n, double floor,
                                           double peak) {
    using numeric::Quad;
    const Quad lows = Quad::splat(floor), tops = Quad::splat(peak);
    Marks m;
    // Whether every bar found four at a time is at most the peak, in one
    // mask: a bar above it is rare (the peak is a power of two above the
    // largest), and those four at a time are then found again bar by bar.
    auto under = tops <= tops;
    std::int64_t left = n;  // bars not yet marked
    if constexpr (R::cheap) {
      // A whole block four at a time, each four's place in the bits known
      // where it is compiled: half the cost of the loop below.
      const R r = R::of(c);
      if (n == 64 && from >= r.first()) {
        std::uint64_t small = 0;
#pragma GCC unroll 16
        for (std::int64_t j = 0; j < 64; j += 4) {
          const Quad q = r.four(from + j);
          small |= std::uint64_t{detail::four_bits(q < lows)} << j;
          under = under & (q <= tops);
        }
        m.small = small;
        left = 0;
      }
    }
    each(
        c, from, from + left,
        [&](std::int64_t i, double a) {
          m.small |= std::uint64_t{a < floor} << (i - from);
          m.over |= std::uint64_t{!(a <= peak)} << (i - from);
        },
        [&](std::int64_t i, const Quad& q) {
          m.small |= std::uint64_t{detail::four_bits(q < lows)} << (i - from);
          under = under & (q <= tops);
        });
    if (detail::four_bits(under) != 15u)
      each(
          c, from, from + n, [](std::int64_t, double) {},
          [&](std::int64_t i, const Quad& q) {
            m.over |= std::uint64_t{~detail::four_bits(q <= tops) & 15u} << (i - from);
          });
    return m;
  }
  static Source source(const R& r, const void* key = nullptr) {
    return {&r, &fill, &scale, &range, &marks, nullptr, key, R::cheap};
  }
};

// The magnitudes of a window that takes in values[i] at bar i, for `run`.
struct Values {
  const double* values;
};

// The magnitudes of a window whose bar i takes in f(x), x the values of a
// few series at bar i (series[j][i]; a series some bars back is the same
// series shifted), f over double and over numeric::Quad alike (the same
// operations), for `run`: the decision finds four bars at a time, and fetches
// the series ahead of the loop. Bars before `first` (where the series do not
// reach back: the bars before a run, kept in a ring) are before(i) instead.
template <std::size_t M, class F, class Before>
struct Of {
  std::array<const double*, M> series;
  F f;
  Before before;
  std::int64_t start;

  static constexpr bool cheap = true;
  static const Of& of(const void* c) { return *static_cast<const Of*>(c); }
  std::int64_t first() const { return start; }
  double one(std::int64_t i) const {
    if (i < start) return before(i);
    std::array<double, M> x;
    // Unrolled: a loop over the series keeps x in memory, each value stored
    // and loaded again.
#pragma GCC unroll 8
    for (std::size_t j = 0; j < M; ++j) x[j] = series[j][i];
    return f(x);
  }
  numeric::Quad four(std::int64_t i) const {
    std::array<numeric::Quad, M> x;
#pragma GCC unroll 8
    for (std::size_t j = 0; j < M; ++j) x[j] = numeric::Quad::load(series[j] + i);
    return f(x);
  }
};

namespace detail {
struct NoBars {
  double operator()(std::int64_t) const { return 0.0; }
};
}  // namespace detail

// Magnitudes as magnitude(i) -> double gives them, called a bar at a time.
template <class Magnitude>
struct Calls {
  static constexpr bool cheap = false;  // a call a bar, of any cost
  Magnitude m;
  static const Calls& of(const void* c) { return *static_cast<const Calls*>(c); }
  static constexpr std::int64_t first() { return std::numeric_limits<std::int64_t>::min(); }
  double one(std::int64_t i) const { return static_cast<double>(m(i)); }
  numeric::Quad four(std::int64_t i) const {
    // All four found before any is used: one at a time, a store between
    // them might alias what the next reads.
    alignas(32) double q[4];
#pragma GCC unroll 4
    for (std::int64_t k = 0; k < 4; ++k) q[k] = m(i + k);
    return numeric::Quad::load(q);
  }
};

// f of the series at every bar the window reaches.
template <class F, class... Series>
  requires(std::is_convertible_v<Series, const double*> && ...)
Of<sizeof...(Series), F, detail::NoBars> of(F f, Series... series) {
  return {{series...}, f, {}, std::numeric_limits<std::int64_t>::min()};
}

// f of the series from bar `first` on, before(i) at the bars before it.
template <std::size_t M, class F, class Before>
Of<M, F, Before> of(F f, const std::array<const double*, M>& series, Before before, std::int64_t first) {
  return {series, f, before, first};
}

// The Source of magnitudes Of series, or of magnitude(i) -> double; either
// must outlive it.
template <std::size_t M, class F, class Before>
Source source_of(const Of<M, F, Before>& of, const void* key = nullptr) {
  return Reading<Of<M, F, Before>>::source(of, key);
}
template <class Magnitude>
Source source_of(const Calls<Magnitude>& calls, const void* key = nullptr) {
  return Reading<Calls<Magnitude>>::source(calls, key);
}

// The rule for one window over one run of bars, bar 0 the run's first.
class Decision {
 public:
  Decision() = default;
  // Over windows of `span` values, from a saved watch.
  Decision(const Watch& w, std::uint64_t span);

  // Bars t .. end - 1, their magnitudes read from `source`: the first after
  // which the sums are taken afresh (then `restart`), or `end`; the decision
  // is past every bar before it. `end` is at most `due()`.
  std::int64_t advance(const Source& source, std::int64_t t, std::int64_t end);
  // Bars t .. end - 1 at once where every magnitude lies at or above the
  // floor of the peak they leave: each is then at least the floor in force
  // at its bar (the floor only rises), so no window is left without a large
  // value, and the peak after them is the larger of the peak before and the
  // ceiling of their largest. From their scale: whether they did, or that
  // it cannot tell (then from their exact range, whether they did). `end`
  // is at most `due()`.
  enum class Verdict { no, yes, unsure };
  Verdict settle(const Scale& s, std::int64_t end);
  bool settle(const Range& r, std::int64_t end);
  // The sums were taken afresh after bar t: the peak becomes the window's
  // own, its magnitudes read from `source`.
  void restart(std::int64_t t, const Source& source);
  // The watch to keep after `bars` bars (0 .. bars - 1) have run. Here, not
  // apart: a run of a few bars asks it of every window, and a watch handed
  // back by a call comes through memory.
  Watch stop(std::size_t bars) const {
    // After a NaN the age tells nothing: 0, however the bars came.
    if (nan()) return {peak_, 0};
    const auto end = static_cast<std::int64_t>(bars) - 1;
    return {peak_, static_cast<std::uint64_t>(end - last_), {static_cast<std::uint64_t>(end - fresh_at_)}};
  }

  std::uint64_t span() const { return static_cast<std::uint64_t>(span_); }
  double peak() const { return peak_; }
  double floor() const { return floor_; }
  // The bar of the newest value not below the floor.
  std::int64_t last() const { return last_; }
  // Past a stretch that a loop followed by the rule, no window left in it
  // without a large value and no NaN met: the newest large value at bar
  // `newest` (last() where none came), the peak `peak` (raised by the
  // stretch's magnitudes above it, or as it was).
  void ruled(std::int64_t newest, double peak) {
    set_peak(peak);
    last_ = newest;
    stride_ = 64;  // a block: where such a stretch leaves `advance`
  }
  // Bars t .. end - 1 of the series `values`' absolutes, 64 at a time,
  // while none goes through the rule (none above the peak, nor NaN, no
  // window left without a large value): the first bar of the block that
  // would, or `end`; the decision then stands past the bars before it, and
  // `small` says if one lay below the floor. Where not a whole block
  // passed, nothing moved: t.
  std::int64_t pass(const double* values, std::int64_t t, std::int64_t end, bool& small);
  // Whether a NaN was taken in (the sums are never taken afresh again).
  bool nan() const { return peak_ != peak_; }
  // Bar t took in a NaN.
  void take_nan(std::int64_t t);
  // A window short enough to be summed afresh at every bar (while it has
  // taken in no NaN).
  bool every_bar() const { return span() <= kShort; }
  // The bar after which the sums are taken afresh for having slid kDrift
  // bars or more (drift_bars) since they last were, whatever the window
  // holds; never where they are summed afresh at every bar or hold a NaN.
  std::int64_t due() const { return every_bar() || nan() ? kNever : fresh_at_ + drift_; }
  // Whether `advance` met a magnitude below the floor since last asked.
  bool took_small() {
    const bool small = small_;
    small_ = false;
    return small;
  }
  // How many bars went through the rule one by one since last asked.
  std::int64_t took_entered() {
    const std::int64_t n = entered_;
    entered_ = 0;
    return n;
  }
  // Bars t .. end - 1 by the rule one at a time, bar i's magnitude at
  // m[i - from] (a chunk from bar `from`, written out; m null where they are
  // the absolutes of the source's series, read from there), their fresh
  // bars to the chunk's bits: up to the end, or the bar after a few hundred
  // bars in a row none of which went through the rule. `end` is at most
  // `due()`.
  std::int64_t by_bar(const double* m, std::int64_t from, std::int64_t t, std::int64_t end, std::uint64_t* fresh,
                      const Source& source);
  // Whether `other`, over the same magnitudes, would decide every bar as
  // this one does: the same window, the same watch, the same stride.
  bool alike(const Decision& other) const {
    return std::bit_cast<std::uint64_t>(peak_) == std::bit_cast<std::uint64_t>(other.peak_) &&
           last_ == other.last_ && span_ == other.span_ && stride_ == other.stride_ &&
           fresh_at_ == other.fresh_at_;
  }

  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

 private:
  bool enter(double m, std::int64_t t);
  // The sums taken afresh after bar t from the window's magnitudes m[0 ..
  // span); false where one is NaN.
  bool afresh(const double* m, std::int64_t t);
  void set_peak(double p);
  std::int64_t first_trouble(std::uint64_t small, std::uint64_t over, std::int64_t t) const;
  std::int64_t newest(std::uint64_t small, std::int64_t t, std::int64_t bars) const;

  double peak_ = 0.0;
  double floor_ = 0.0;
  std::int64_t last_ = 0;  // the bar of the newest value not below the floor
  std::int64_t span_ = 1;
  std::int64_t fresh_at_ = -1;  // the bar after which the sums were last taken afresh
  std::int64_t drift_ = static_cast<std::int64_t>(kDrift);
  // How many bars advance marks at once: a block, fewer while each marking
  // is cut short by a bar that goes through the rule (the rest would be
  // marked again).
  std::int64_t stride_ = 64;
  std::int64_t entered_ = 0;
  bool small_ = false;
};

// A seed's watch: the sums were just taken from a window of `span` values,
// whose magnitudes `source` reads at bars 1 - span .. 0.
Watch seeded(std::uint64_t span, const Source& source);

// The same for magnitude(k), k = 0 .. span - 1, the oldest first.
template <class Magnitude>
  requires(!std::is_same_v<std::remove_cvref_t<Magnitude>, Source>)
Watch seeded(std::uint64_t span, Magnitude&& magnitude) {
  const auto shifted = [&](std::int64_t i) { return static_cast<double>(magnitude(i + static_cast<std::int64_t>(span) - 1)); };
  const Calls<decltype(shifted)> calls{shifted};
  return seeded(span, source_of(calls));
}

// A run's bars in chunks, as a loop runs them: every window of the loop
// slides over bars [from, to), but those in `every`, summed afresh at each
// bar (windows of at most kShort values), and those in `due`, whose sums are
// taken afresh after the chunk's last bar for having slid kDrift bars.
struct Chunk {
  std::size_t from = 0;
  std::size_t to = 0;
  unsigned every = 0;
  unsigned due = 0;
  // Whether the decisions read the chunk before the loop runs it (after a
  // chunk whose bars did not all run so), else after (Chunks::settled).
  bool ahead = false;
};

// A bar of a chunk that does not run as Chunk says: from it on, the windows
// in `every` are those summed afresh at every bar (a NaN taken in stops a
// window's), and after it the windows in `fresh` take their sums afresh.
struct Event {
  std::size_t bar;
  unsigned fresh;
  unsigned every;
};

// The decisions of the windows one loop slides its sums over (a lane's
// windows, or a pair of lanes'), for a run of `bars` bars. The loop runs
// each chunk as if no window took its sums afresh (Chunk), and then asks
// whether it did (`settled`, from the magnitudes the loop just read, in the
// cache; a few integer operations a vector of them): on ordinary prices it
// did, and a chunk costs its loop and that look. Where not, the loop runs
// the chunk again from what it carried before it, through the chunk's
// events, and the next chunks are decided before the loop runs them, until
// one settles at once. `drive` runs a loop so.
class Chunks {
 public:
  static constexpr std::size_t kMost = 8;
  static constexpr std::size_t kChunk = 1024;

  // `ahead`: every chunk decided before the loop runs it, for loops that
  // write what a later bar reads (rings) and cannot run a chunk again.
  explicit Chunks(std::size_t bars, bool ahead = false) : bars_(bars), ahead_(ahead), always_ahead_(ahead) {}
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;

  // Window `size()` from here on, from its saved watch.
  void add(const Watch& w, std::uint64_t span, const Source& source);
  std::size_t size() const { return count_; }
  // The mask of every window.
  unsigned windows() const { return (1u << count_) - 1; }
  // Whether window i is summed afresh at every bar (until a NaN stops it).
  bool every_bar(std::size_t i) const { return decisions_[i].every_bar(); }

  // A run's decisions as one loop's windows took them, handed out again to
  // another loop whose windows read the same magnitudes from the same
  // watches over the same bars (option lanes of one series whose windows
  // are alike): decided once, where each loop would find the same bars.
  struct Script {
    struct Step {
      Chunk chunk;
      bool settled = false;
      std::size_t from = 0, to = 0;  // its events
    };
    std::vector<Step> steps;
    std::vector<Event> events;
    std::array<Watch, kMost> watches;
  };
  // Before the first chunk: the decisions taken go into `s` as well.
  void record(Script* s) { script_ = s; }
  // Before the first chunk: the decisions are those of `s`, recorded by
  // windows whose magnitudes and watches are these windows' own.
  void replay(const Script* s) { played_ = s; }
  bool replaying() const { return played_ != nullptr; }

  // The next chunk; false after the last.
  bool next(Chunk& c);
  // Whether the chunk's bars run as it says; where so, the decisions are
  // past it. Else `events`. `seen`, where given, holds the scales of the
  // magnitudes a loop met over bars [c.from, seen_to).
  bool settled(const Chunk& c, const struct Seen* seen = nullptr, std::size_t seen_to = 0);
  // The chunk's bars that do not run as it says, in order; the decisions
  // are then past it.
  std::span<const Event> events(const Chunk& c);
  // Whether a chunk's events are what it says after all (its magnitudes
  // did not settle at once, but no window took its sums afresh but as it
  // says): a loop that ran it as it says ran it right.
  static bool as_said(const Chunk& c, std::span<const Event> events);
  // After the last chunk.
  Watch watch(std::size_t i) const { return played_ != nullptr ? played_->watches[i] : decisions_[i].stop(bars_); }
  // Window i's rule where the next chunk starts.
  const Decision& decision(std::size_t i) const { return decisions_[i]; }

 private:
  void decide(const Chunk& c, std::size_t i, std::uint64_t* fresh);
  void finish();
  bool next_chunk(Chunk& c);
  bool settle_chunk(const Chunk& c, const struct Seen* seen, std::size_t seen_to);
  std::span<const Event> decide_events(const Chunk& c);
  const Source& kept(std::size_t i, const Chunk& c);

  // Room for kMost entries, each made where it is set (`set`) and read only
  // after, none cleared before: the decisions of a loop are made for every
  // run of a batch call, whose lanes start a bar apart where their periods
  // do, and clearing the room of every window a loop might have would cost
  // such a run of one bar more than its own windows do.
  template <class T>
  class Room {
   public:
    Room() {}
    T& operator[](std::size_t i) { return slots_[i].value; }
    const T& operator[](std::size_t i) const { return slots_[i].value; }
    template <class... A>
    void set(std::size_t i, A&&... a) {
      std::construct_at(&slots_[i].value, std::forward<A>(a)...);
    }

   private:
    union Slot {
      Slot() {}
      T value;
    };
    static_assert(std::is_trivially_destructible_v<T>);
    std::array<Slot, kMost> slots_;
  };

  std::size_t bars_;
  std::size_t count_ = 0;
  std::size_t at_ = 0;  // the first bar not handed out
  bool ahead_ = false;
  bool always_ahead_ = false;
  bool finished_ = false;
  Room<Decision> decisions_;
  std::array<Source, kMost> sources_;
  // Which windows did not settle in the chunk asked of `settled`.
  unsigned open_ = 0;
  // Whether window i's last chunk settled at once: a window whose chunks do
  // not (its magnitudes often far below its peak) is marked at once,
  // without a look at its scale.
  std::array<bool, kMost> settles_;
  // Whether window i's last chunk went through the rule every few dozen
  // bars: its next goes bar by bar at once.
  std::array<bool, kMost> by_bar_;
  // The events of the chunk asked last.
  std::array<Event, kChunk> events_;
  // A chunk's magnitudes of window i written out (for the windows that go
  // bar by bar), and the sources that read them.
  std::unique_ptr<double[]> kept_;
  Room<std::pair<const double*, std::int64_t>> kept_at_;
  std::array<Source, kMost> kept_sources_;
  std::array<std::size_t, kMost> kept_chunk_;  // the chunk (its first bar + 1) whose are written out
  Script* script_ = nullptr;
  const Script* played_ = nullptr;
  std::size_t played_at_ = 0;  // the steps handed out
};

// The scales of what a loop's windows took in over a stretch, as a loop
// that finds them while it runs finds them: window i's where bit i of
// `known` is set.
struct Seen {
  std::array<Scale, Chunks::kMost> scales;
  unsigned known = 0;
  void set(std::size_t i, const Scale& s) {
    scales[i] = s;
    known |= 1u << i;
  }
  // A loop whose window's magnitudes cross 0 (qstick's bodies), so that its
  // chunks never settle from their scale, and that marks them as it runs,
  // may follow the rule itself over its stretch, from the window's decision
  // where the chunk starts (`chunks->decision(i)`): where no window of the
  // stretch is left without a large value (nor takes in a NaN), `ruled(i,
  // ...)` says so, with the newest bar not below the floor, whether any was
  // below it and the peak after the stretch, and the decision marks none of
  // the chunk's blocks again.
  const Chunks* chunks = nullptr;
  unsigned by_loop = 0;
  unsigned small = 0;
  std::array<std::int64_t, Chunks::kMost> newest;
  std::array<double, Chunks::kMost> peaks;
  void ruled(std::size_t i, std::int64_t newest_large, bool any_small, double peak) {
    newest[i] = newest_large;
    peaks[i] = peak;
    by_loop |= 1u << i;
    small |= static_cast<unsigned>(any_small) << i;
  }
};

// Bars [t, c.to) of chunk c through its events, none of which before bar t
// names a window of the loop's (t the chunk's first bar, or where a loop
// run again stood): every window sliding but those summed afresh at every
// bar, and after each event's bar the windows it names taken afresh.
template <class S, class Plain, class Every, class Fresh>
[[gnu::always_inline]] inline S events_from(S s, std::size_t t, const Chunk& c, std::span<const Event> events,
                                            Plain& plain, Every& every, Fresh& fresh) {
  unsigned e = c.every;
  for (const Event& ev : events) {
    if (ev.bar > t) s = e != 0 ? every(s, t, ev.bar, e) : plain(s, t, ev.bar);
    e = ev.every;
    t = ev.bar;
    if (ev.fresh != 0) {
      s = fresh(s, t, e | ev.fresh);
      ++t;
    }
  }
  if (c.to > t) s = e != 0 ? every(s, t, c.to, e) : plain(s, t, c.to);
  return s;
}

// A chunk's bars through its events: every window sliding but those summed
// afresh at every bar, and after each event's bar the windows it names
// taken afresh. A loop that can take a chunk's events in one call of its
// own (bars that go through the rule every few bars, each a call of the
// loop's and of its fresh bar, cost more in calls than in bars) is handed
// them: its `plain` also takes (s, chunk, events), this loop written out
// in one flattened function.
template <class S, class Plain, class Every, class Fresh>
[[gnu::always_inline]] inline S through_events(const Chunk& c, std::span<const Event> events, S s, Plain& plain,
                                               Every& every, Fresh& fresh) {
  if constexpr (std::is_invocable_r_v<S, Plain&, S, const Chunk&, std::span<const Event>>) {
    return plain(s, c, events);
  } else {
    return events_from(s, c.from, c, events, plain, every, fresh);
  }
}

// A loop's careful bars where a window taken afresh takes all the loop
// carries afresh with it (one sum carried alone, as a moving average's): a
// chunk run again for its events then starts at its first, where what the
// loop carried before no longer counts; the bars before it ran the same in
// the first run, which for a window of five values ran nearly a tenth of a
// walk's chunks twice where it comes near 0.
template <class Careful>
struct AllAfresh {
  static constexpr bool all_afresh = true;
  Careful careful;
  template <class... A>
  auto operator()(A&&... a) const -> decltype(careful(std::forward<A>(a)...)) {
    return careful(std::forward<A>(a)...);
  }
};
template <class Careful>
AllAfresh(Careful) -> AllAfresh<Careful>;

namespace detail {
template <class Careful>
concept TakesAllAfresh = requires { requires std::remove_cvref_t<Careful>::all_afresh; };
}  // namespace detail

// Runs a loop over the chunks of `chunks`: with S what the loop carries (by
// value), plain(s, from, to) bars [from, to) sliding every window,
// every(s, from, to, mask) the same with the windows in `mask` summed afresh
// at each bar, and fresh(s, t, mask) bar t with the windows in `mask` taken
// afresh after it. A chunk the rule does not run as it says is run again
// from what the loop carried before it, through its events: the loop must
// write nothing a later bar reads but what it carries (its lines only).
// A plain loop that finds its windows' scales as it runs also takes a
// last argument, plain(s, from, to, seen), run where the decisions come
// after it. Decisions replayed say whether a chunk settles before its bars
// run: one that does not goes through its events at once, where a loop that
// ran it first would throw that run away (on bars without a trade, a third
// of a replaying lane's time).
template <bool kAllAfresh = false, class S, class Plain, class Every, class Fresh>
S drive(Chunks& chunks, S s, Plain&& plain, Every&& every, Fresh&& fresh) {
  constexpr bool finds = std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t, Seen&>;
  constexpr bool finds_every = std::is_invocable_r_v<S, Every&, S, std::size_t, std::size_t, unsigned, Seen&>;
  Seen seen;
  seen.chunks = &chunks;
  const auto as_said = [&](S x, const Chunk& c, bool see) {
    const std::size_t last = c.due != 0 ? c.to - 1 : c.to;
    seen.known = 0;
    seen.by_loop = seen.small = 0;
    if (last > c.from) {
      if (c.every != 0) {
        if constexpr (finds_every) x = see ? every(x, c.from, last, c.every, seen) : every(x, c.from, last, c.every);
        else x = every(x, c.from, last, c.every);
      } else if constexpr (finds) {
        x = see ? plain(x, c.from, last, seen) : plain(x, c.from, last);
      } else {
        x = plain(x, c.from, last);
      }
    }
    if (c.due != 0) x = fresh(x, c.to - 1, c.every | c.due);
    return x;
  };
  const bool replaying = chunks.replaying();
  Chunk c;
  while (chunks.next(c)) {
    std::span<const Event> events;
    const bool runs_first = !c.ahead && !replaying;
    if (runs_first) {
      const S after = as_said(s, c, true);
      if (chunks.settled(c, &seen, c.due != 0 ? c.to - 1 : c.to)) {
        s = after;
        continue;
      }
      events = chunks.events(c);
      if (Chunks::as_said(c, events)) {
        s = after;
        continue;
      }
    } else {
      if (chunks.settled(c)) {
        s = as_said(s, c, false);
        continue;
      }
      events = chunks.events(c);
      if (replaying && !c.ahead && Chunks::as_said(c, events)) {
        s = as_said(s, c, false);
        continue;
      }
    }
    if constexpr (kAllAfresh) {
      // Every window taken afresh at the first event's bar of a chunk the
      // loop ran: the run again starts there (AllAfresh).
      if (runs_first && c.every == 0 && !events.empty() && (events[0].fresh | events[0].every) == chunks.windows()) {
        Chunk rest = c;
        rest.from = events[0].bar;
        s = through_events(rest, events, s, plain, every, fresh);
        continue;
      }
    }
    s = through_events(c, events, s, plain, every, fresh);
  }
  return s;
}



// Two sums a loop carries from bar to bar, each in a register of its own:
// sums that come in by value as a pair and move alike, the compiler packs
// into one vector built in memory, and every bar then waits on the store of
// the one before. Called after each bar's move.
[[gnu::always_inline]] inline void apart(double& a, double& b) { asm("" : "+x"(a), "+x"(b)); }

// The one way a one-series loop takes the rule: bars [0, n) of a loop whose
// sums, carried in `s`, slide over N windows (watches[k], of span spans[k]):
//   magnitude(k, i) -> double: what bar i takes into window k's sums, for
//     any i from 1 - spans[k] on; or a tuple (or array) of N, window k's
//     magnitudes its k-th: `Values` of a series (bar i's at values[i]),
//     `of` a few series (four bars at a time, fetched ahead), or
//     magnitude(i) -> double;
//   plain(s, from, to) -> s: bars [from, to) as the loop always ran them;
//   careful(s, t, fresh) -> s: bar t, the sums of window k taken afresh
//     from the window after it where bit k of `fresh` is set; or, for a loop
//     that gains by taking such bars together (a window of three or fewer
//     values is taken afresh at every bar), careful(s, from, to, fresh) ->
//     s, bars [from, to) each so.
// The sums go in and out by value: a loop whose sums are reachable through
// a reference keeps them in memory, every store of an output possibly
// aliasing them.
//
// run<N, Order::after> runs each chunk's loop before its decisions (see
// `drive`): the loop writes nothing a later bar reads but its lines and what
// it carries. Such a loop may find its windows' scales as it runs, a last
// argument Seen& to plain (plain(s, from, to, seen)) and to careful's stretch
// form (careful(s, from, to, fresh, seen), one window: careful(s, from, to,
// seen)): window k's magnitudes met in a PairScaling, seen.set(k, its
// scale()) before it returns. Where the decisions ask for none the loop is
// called without it.
//
// A loop that carries several sums in one struct may find them packed into
// vectors by the compiler (they lie side by side where the struct is passed
// in), each bar then taking the lanes apart again for what it computes from
// them: ultosc's six sums ran its loop 1.5 times slower so. Such a struct
// says `static constexpr bool scalar_sums = true;`, and its loop keeps them
// as scalars.
template <class S>
concept ScalarSums = requires { requires S::scalar_sums; };

namespace detail {

// A stretch of a loop's plain bars, a function of its own: inlined into
// `run`, where the sums live across the decision's calls, the compiler keeps
// them in memory, and every bar waits on a store and a load. The loop's
// closure goes by value: through a reference, what it captured is loaded
// again after every output store.
template <class S, class Plain, class... Found>
  requires(!ScalarSums<S>)
[[gnu::noinline, gnu::flatten]] S plain_stretch(Plain plain, S s, std::size_t from, std::size_t to, Found&... seen) {
  return plain(s, from, to, seen...);
}

// The same for sums kept as scalars (ScalarSums): GCC's packing of
// straight-line code into vectors is off for this function alone.
#if defined(__clang__)
#define ORVIK_UNPACKED
#else
#define ORVIK_UNPACKED __attribute__((optimize("no-tree-slp-vectorize")))
#endif
template <class S, class Plain, class... Found>
  requires ScalarSums<S>
[[gnu::noinline, gnu::flatten]] ORVIK_UNPACKED S plain_stretch(Plain plain, S s, std::size_t from, std::size_t to,
                                                               Found&... seen) {
  return plain(s, from, to, seen...);
}
#undef ORVIK_UNPACKED

// A stretch of bars each of which takes the windows in `every` afresh (those
// summed afresh at every bar; none where `every` is 0), then, where `fresh`
// is not 0, bar `to`, after which the windows in `fresh` are: out of line
// for the same reasons, one call for both, as such bars come every few bars
// on sparse series.
template <class S, class Careful, class... Found>
[[gnu::noinline, gnu::flatten]] S every_stretch(Careful careful, S s, std::size_t from, std::size_t to, unsigned every,
                                                unsigned fresh, Found&... seen) {
  constexpr bool stretch_form = std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t, unsigned>;
  if constexpr (stretch_form) {
    if (every != 0) s = careful(s, from, to, every, seen...);
    if (fresh != 0) s = careful(s, to, to + 1, fresh);
  } else {
    if (every != 0)
      for (std::size_t t = from; t < to; ++t) s = careful(s, t, every);
    if (fresh != 0) s = careful(s, to, fresh);
  }
  return s;
}

// The careful bar of one window, or its stretch form, as `run` over N
// windows calls it: with the mask of the windows to take afresh, which for
// one window says nothing.
template <class S, class Careful>
struct OneWindow {
  static constexpr bool all_afresh = TakesAllAfresh<Careful>;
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
  S operator()(S s, std::size_t from, std::size_t to, unsigned, Seen& seen) const
    requires std::is_invocable_r_v<S, const Careful&, S, std::size_t, std::size_t, Seen&>
  {
    return careful(s, from, to, seen);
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

// A loop without a loop of a chunk's events of its own: `run` takes a
// chunk run again through its events as the stretches and fresh bars
// between them, each its own out-of-line call.
struct ByStretches {};

// A loop's stretches, and a chunk run again through its events in one call.
template <class S, class Slide, class Through>
struct SlidesAndEvents {
  const Slide& slide;
  const Through& through;
  template <class... Found>
  S operator()(S x, std::size_t from, std::size_t to, Found&... seen) const {
    return slide(x, from, to, seen...);
  }
  S operator()(S x, const Chunk& c, std::span<const Event> events) const { return through(x, c, events); }
};

// The loop's chunks as the decisions hand them out, the bars of a chunk
// whose bars do not all slide as its own out-of-line calls, or, where the
// loop has one, through(s, chunk, events) in one call; each window's watch
// after the run.
template <std::size_t N, class S, class Plain, class Careful, class Through = ByStretches>
S chunks_of(Chunks& chunks, S s, const std::array<Watch*, N>& watches, Plain& plain, Careful& careful,
            const Through& through = {}) {
  // A loop that finds its windows' scales as it runs (a last argument Seen&
  // to plain, or to careful's stretch form) is handed one where the
  // decisions come after it.
  constexpr bool finds = std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t, Seen&>;
  constexpr bool finds_every = std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t, unsigned, Seen&>;
  const auto slide = [&]<class... Found>(S x, std::size_t from, std::size_t to, Found&... seen) {
    if constexpr (finds) return plain_stretch(plain, x, from, to, seen...);
    else return plain_stretch(plain, x, from, to);
  };
  const auto every_afresh = [&]<class... Found>(S x, std::size_t from, std::size_t to, unsigned every, Found&... seen) {
    if constexpr (finds_every) return every_stretch(careful, x, from, to, every, 0u, seen...);
    else return every_stretch(careful, x, from, to, every, 0u);
  };
  const auto bar_afresh = [&](S x, std::size_t t, unsigned fresh) {
    return every_stretch(careful, x, t, t, 0u, fresh);
  };
  if constexpr (std::is_same_v<Through, ByStretches>) {
    s = drive<TakesAllAfresh<Careful>>(chunks, s, slide, every_afresh, bar_afresh);
  } else {
    s = drive<TakesAllAfresh<Careful>>(chunks, s, SlidesAndEvents<S, decltype(slide), Through>{slide, through},
                                       every_afresh, bar_afresh);
  }
  for (std::size_t k = 0; k < N; ++k) *watches[k] = chunks.watch(k);
  return s;
}

}  // namespace detail

namespace detail {

// Magnitudes that Reading reads as they are (Of series, or a loop's own
// reading of its terms): kept by reference.
template <class M>
concept Reads = requires(const M& m, std::int64_t i) {
  { M::of(static_cast<const void*>(&m)) } -> std::same_as<const M&>;
  { m.first() } -> std::convertible_to<std::int64_t>;
  { m.one(i) } -> std::same_as<double>;
  { m.four(i) } -> std::same_as<numeric::Quad>;
  { M::cheap } -> std::convertible_to<bool>;
};

// What one window's magnitudes are: Values, Of series (or another reading),
// or magnitude(i).
template <class M>
concept WindowMagnitude = std::is_same_v<M, Values> || Reads<M> || std::is_invocable_r_v<double, const M&, std::int64_t>;

// What `run` keeps of one window's magnitudes while it runs.
template <class M>
struct Held {
  using type = Calls<M>;  // magnitude(i)
  static type of(const M& m) { return {m}; }
};
template <>
struct Held<Values> {
  using type = Values;
  static type of(const Values& m) { return m; }
};
template <Reads M>
struct Held<M> {
  using type = const M&;
  static type of(const M& m) { return m; }
};

inline Source source_for(const Values& m) { return Source::of_values(m.values); }
template <Reads M>
Source source_for(const M& m) {
  return Reading<M>::source(m);
}

template <class Magnitude, std::size_t N>
consteval bool per_window() {
  if constexpr (requires { std::tuple_size<Magnitude>::value; }) {
    if constexpr (std::tuple_size_v<Magnitude> != N) return false;
    else
      return []<std::size_t... K>(std::index_sequence<K...>) {
        return (WindowMagnitude<std::remove_cvref_t<std::tuple_element_t<K, Magnitude>>> && ...);
      }(std::make_index_sequence<N>{});
  } else {
    return false;
  }
}

}  // namespace detail

// How a loop's chunks meet their decisions: `ahead`, decided before the
// loop runs them (a loop that writes what a later bar reads, a ring, cannot
// run a chunk again); `after`, the loop first and the decisions from what it
// just read, a chunk run again from what the loop carried before it where
// the rule takes a window afresh in it (a loop that writes only its lines
// and what it carries).
enum class Order { ahead, after };

// N windows; `through`, where the loop has a loop of a chunk's events of
// its own (through(s, chunk, events): the chunk's bars as its stretches and
// fresh bars would run them, in one call), takes each chunk run again.
template <std::size_t N, Order O = Order::ahead, class S, class Magnitude, class Plain, class Careful,
          class Through = detail::ByStretches>
  requires(std::is_invocable_r_v<double, const Magnitude&, std::size_t, std::int64_t> ||
           detail::per_window<Magnitude, N>()) &&
          std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t> &&
          (std::is_invocable_r_v<S, Careful&, S, std::size_t, unsigned> ||
           std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t, unsigned>) &&
          (std::is_same_v<Through, detail::ByStretches> ||
           std::is_invocable_r_v<S, const Through&, S, const Chunk&, std::span<const Event>>)
S run(S s, const std::array<Watch*, N>& watches, const std::array<std::uint64_t, N>& spans, std::size_t n,
      const Magnitude& magnitude, Plain&& plain, Careful&& careful, const Through& through = {}) {
  static_assert(N >= 1 && N <= Chunks::kMost);
  Chunks chunks(n, O == Order::ahead);
  if constexpr (detail::per_window<Magnitude, N>()) {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
      using Kept = std::tuple<
          typename detail::Held<std::remove_cvref_t<std::tuple_element_t<K, Magnitude>>>::type...>;
      const Kept kept{detail::Held<std::remove_cvref_t<std::tuple_element_t<K, Magnitude>>>::of(
          std::get<K>(magnitude))...};
      (chunks.add(*watches[K], spans[K], detail::source_for(std::get<K>(kept))), ...);
      return detail::chunks_of(chunks, s, watches, plain, careful, through);
    }(std::make_index_sequence<N>{});
  } else {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
      const std::tuple<Calls<detail::Window<Magnitude, K>>...> windows{
          Calls<detail::Window<Magnitude, K>>{{magnitude}}...};
      (chunks.add(*watches[K], spans[K], source_of(std::get<K>(windows))), ...);
      return detail::chunks_of(chunks, s, watches, plain, careful, through);
    }(std::make_index_sequence<N>{});
  }
}

// One window: magnitude(i), Values or Of series; careful(s, t) or its
// stretch form careful(s, from, to).
template <Order O = Order::ahead, class S, class Magnitude, class Plain, class Careful>
  requires detail::WindowMagnitude<Magnitude> && std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t> &&
           (std::is_invocable_r_v<S, Careful&, S, std::size_t> ||
            std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t>)
S run(S s, Watch& watch, std::uint64_t span, std::size_t n, const Magnitude& magnitude, Plain&& plain,
      Careful&& careful) {
  // The loop's closure by value, as the stretches take it.
  const detail::OneWindow<S, std::remove_cvref_t<Careful>> one{careful};
  return run<1, O>(s, std::array<Watch*, 1>{&watch}, std::array<std::uint64_t, 1>{span}, n,
                   std::tuple<const Magnitude&>{magnitude}, plain, one);
}

}  // namespace orvik::indicators::window_watch

namespace orvik::json {

// Since is saved as its count.
template <>
struct Serde<indicators::window_watch::Since> {
  static void write(Writer& w, const indicators::window_watch::Since& v) { w.u64(v.bars); }
  static indicators::window_watch::Since read(Reader& r) { return {r.read_u64()}; }
};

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

