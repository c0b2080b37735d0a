#include "indicators/window_watch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "fault.hpp"

namespace orvik::indicators::window_watch {

namespace {

constexpr std::int64_t kBlock = 64;
// A window's decision goes bar by bar after two fresh bars this close
// together, and through a chunk after one in which this many bars or fewer
// came to each that went through the rule; back to marking blocks after
// kQuiet bars in a row that did not.
constexpr std::int64_t kDenseGap = 16;
constexpr std::int64_t kByBar = 32;
constexpr std::int64_t kQuiet = 256;
// The longest window whose bars go by blocks of zero bits where they can:
// a longer one leaves a window of zeros too seldom on such series for a
// block to cost less than the steps over it (measured: windows of 14 lost
// a tenth on bars without a trade, those of 5 gained a fifth).
constexpr std::int64_t kZeroBlocks = 8;
constexpr double kNormal = std::numeric_limits<double>::min();
// A peak's floor, peak / kFactor: as a product by the power of two's
// inverse it is the same number (both are the quotient rounded once), and
// the bars after a fresh peak wait on it a third as long.
constexpr double kInverse = 1.0 / kFactor;
static_assert(std::bit_cast<std::uint64_t>(kFactor) << 12 == 0, "kFactor is a power of two");

using numeric::Quad;

using detail::top16;

// The largest of four magnitudes (none NaN), side by side: through
// std::max the compiler chained comparisons through memory, which the bars
// after a window taken afresh waited on.
[[gnu::always_inline]] inline double largest(const Quad& q) {
  const double a = q[0] > q[1] ? q[0] : q[1], b = q[2] > q[3] ? q[2] : q[3];
  return a > b ? a : b;
}

// The absolutes of a series' values (Source::of_values): the context is the
// series.
struct Absolutes {
  static constexpr bool cheap = true;
  const double* v;
  static Absolutes of(const void* c) { return {static_cast<const double*>(c)}; }
  static constexpr std::int64_t first() { return std::numeric_limits<std::int64_t>::min(); }
  double one(std::int64_t i) const { return std::fabs(v[i]); }
  Quad four(std::int64_t i) const { return numeric::abs(Quad::load(v + i)); }
};

// A chunk's magnitudes written out, bar i's at m.first[i - m.second] (the
// context is the pair).
struct Kept {
  static constexpr bool cheap = true;
  const double* m;
  std::int64_t from;
  static Kept of(const void* c) {
    const auto& p = *static_cast<const std::pair<const double*, std::int64_t>*>(c);
    return {p.first, p.second};
  }
  static constexpr std::int64_t first() { return std::numeric_limits<std::int64_t>::min(); }
  double one(std::int64_t i) const { return m[i - from]; }
  Quad four(std::int64_t i) const { return Quad::load(m + (i - from)); }
};

}  // namespace

const Source Source::absolutes = {nullptr, &Reading<Absolutes>::fill, &Reading<Absolutes>::scale,
                                  &Reading<Absolutes>::range, &Reading<Absolutes>::marks, nullptr, nullptr, true};

// A NaN's top sixteen bits are at least 0x7ff0 with the sign cleared: among
// positive values it would be the largest, among negative ones -16 or more.
bool Scale::may_hold_nan() const { return most >= 0x7ff0 || (least < 0 && most >= -16); }

namespace {
// Whether two sources read the same magnitudes: the same series' absolutes,
// or one reading (or readings with one key: option lanes of one series).
bool same_magnitudes(const Source& a, const Source& b) {
  return a.values != nullptr ? b.values == a.values
                             : b.marks == a.marks && (b.context == a.context || (a.key != nullptr && b.key == a.key));
}
}  // namespace

Decision::Decision(const Watch& w, std::uint64_t span) {
  span_ = static_cast<std::int64_t>(std::clamp<std::uint64_t>(span, 1, std::numeric_limits<std::int64_t>::max() / 4));
  set_peak(w.peak);
  // An age beyond the window only means the sums are due now, and one of
  // the drift's bars or more that they are due after bar 0.
  last_ = -1 - static_cast<std::int64_t>(std::min<std::uint64_t>(w.quiet, static_cast<std::uint64_t>(span_)));
  drift_ = static_cast<std::int64_t>(drift_bars(span));
  fresh_at_ = -1 - static_cast<std::int64_t>(std::min<std::uint64_t>(w.since.bars, static_cast<std::uint64_t>(drift_ - 1)));
}

void Decision::set_peak(double p) {
  peak_ = p;
  floor_ = p * kInverse;
}

void Decision::take_nan(std::int64_t t) {
  set_peak(std::numeric_limits<double>::quiet_NaN());
  last_ = t;
}

namespace {

// Bar t of magnitude m (not NaN) by the rule, on a peak, its floor and the
// bar of the newest large value wherever they are kept: whether the peak
// rose (into `rose`), and whether the window is left without a large value.
[[gnu::always_inline]] inline bool rule(double m, std::int64_t t, std::int64_t span, double& peak, double& floor,
                                        std::int64_t& last, bool& rose) {
  last = m < floor ? last : t;
  rose = m > peak;
  if (rose) {
    peak = ceiling(m);
    floor = peak * kInverse;
  }
  return t - last >= span;
}

// The newest large value of a step in which a bar raised the peak: `found`,
// against the raised floor, waits on the peak, the floor and a compare;
// mostly it is `traded`, the newest bar above 0 (the bar that raised the
// peak is large, and so is a later trade of a size like it), which waits on
// none of them, and the next bars' windows wait on it. A branch, not a
// select, which would wait on both.
[[gnu::always_inline]] inline std::int64_t newest_of(std::int64_t traded, std::int64_t found) {
  if (found != traded) [[unlikely]] {
    asm volatile("");  // kept a branch: a select would wait on `found`
    return found;
  }
  return traded;
}

// Bar i of a chunk from bar `from` among its fresh bars.
void mark_fresh(std::uint64_t* fresh, std::int64_t from, std::int64_t i) {
  fresh[(i - from) / 64] |= std::uint64_t{1} << ((i - from) % 64);
}

// A block of 64 bars by the rule at once, where each of its magnitudes is 0
// or not below the floor of the largest peak the block can reach (bars
// without a trade among trades of like sizes, a sparse series): every
// nonzero value is then large, and a 0 is small exactly while the peak is
// not 0. A window is left at the bar that ends a run of span bars without
// a nonzero value after one (or after the newest large value coming in),
// its sums taken afresh from zeros: the peak 0, every 0 after it large
// until a nonzero value raises it again. So the block's fresh bars follow
// from its zero bits alone, in a few dozen operations, where bar by bar
// such a bar cost some 150 cycles at branches the data leaves unforeseeable.
struct ZeroBlock {
  std::uint64_t fresh = 0;  // bar t + j in bit j
  std::int64_t newest_fresh = 0;
  bool zeros = false;  // whether the block holds a 0
};

// Of the 64 bars from t, with the rule's peak, floor and newest large value
// coming in (updated as the bars leave them): false, nothing moved, where a
// nonzero magnitude could be small (below 2^-900 or a peak's floor), is NaN
// or above 2^900, or a bar between the newest large value and t that a
// fresh window would hold is not 0; `clean` where the bars before t are
// known to be (the block before went so). Windows of 4 .. 64 values, none
// reaching before bar `from`.
template <class R>
[[gnu::always_inline]] inline bool zeros_block(const R& read, std::int64_t t, std::int64_t from, std::int64_t span,
                                               bool clean, double& peak, double& floor, std::int64_t& last,
                                               ZeroBlock& out) {
  constexpr double kHigh = 0x1p900, kLow = 0x1p-900;
  const double p = peak;
  if (!(p <= kHigh) || (p != 0.0 && p < kLow)) return false;
  // While the peak is not 0 the newest large value coming in (or, where the
  // window is overdue, the bar a window before t) starts a run of zeros.
  const std::int64_t anchor = std::max(last, t - span);
  if (p > 0.0 && !clean) {
    if (anchor + 1 < from) return false;
    std::int64_t i = t;
    for (; i - 4 > anchor; i -= 4)
      if (detail::four_bits(read.four(i - 4) == Quad::splat(0.0)) != 15u) return false;
    for (; i - 1 > anchor; --i)
      if (read.one(i - 1) != 0.0) return false;
  }
  const Quad zero = Quad::splat(0.0), inf = Quad::splat(std::numeric_limits<double>::infinity());
  Quad top = zero, least = inf, top2 = zero, least2 = inf;
  unsigned sound = 15u;
  std::uint64_t nonzero = 0;
  for (std::int64_t j = 0; j < 64; j += 8) {
    const Quad a = read.four(t + j), b = read.four(t + j + 4);
    sound &= detail::four_bits(a >= zero) & detail::four_bits(b >= zero);
    const auto pa = a > zero, pb = b > zero;
    nonzero |= std::uint64_t{detail::four_bits(pa) | (detail::four_bits(pb) << 4)} << j;
    top = numeric::max_or_second(a, top);
    top2 = numeric::max_or_second(b, top2);
    least = numeric::min_or_second(numeric::select(pa, a, inf), least);
    least2 = numeric::min_or_second(numeric::select(pb, b, inf), least2);
  }
  if (sound != 15u) return false;  // a NaN
  const Quad lows = numeric::min_or_second(least, least2);
  const double high = largest(numeric::max_or_second(top, top2));
  const double low = std::min(std::min(lows[0], lows[1]), std::min(lows[2], lows[3]));
  if (!(high <= kHigh) || (nonzero != 0 && low < kLow)) return false;
  const double reach = std::max(p, ceiling(high));
  if (low < reach * kInverse) return false;
  // Bit 64 + j for bar t + j, the anchor coming in below them.
  using Wide = unsigned __int128;
  Wide anchors = Wide{nonzero} << 64;
  if (p > 0.0) anchors |= Wide{1} << (64 + (anchor - t));
  // Bars ending span bars in a row without an anchor, by doubling.
  Wide run = ~anchors;
  std::int64_t w = 1;
  for (; 2 * w <= span; w *= 2) run &= run << w;
  run &= run << (span - w);
  const auto fresh = static_cast<std::uint64_t>((run & (anchors << span)) >> 64);
  out.fresh = fresh;
  out.zeros = ~nonzero != 0;
  const auto newest_nonzero = [&] { return t + 63 - std::countl_zero(nonzero); };
  if (fresh == 0) {
    if (reach != p) {
      peak = reach;
      floor = reach * kInverse;
    }
    last = nonzero != 0 ? newest_nonzero() : p == 0.0 ? t + 63 : last;
    return true;
  }
  const int at = 63 - std::countl_zero(fresh);
  out.newest_fresh = t + at;
  const std::uint64_t after = at == 63 ? 0 : nonzero >> (at + 1);
  if (after == 0) {
    // A window of zeros last: every 0 since large.
    peak = floor = 0.0;
    last = t + 63;
    return true;
  }
  // The peak from the bars after the last fresh one: the four that holds
  // the first of them holds before it only the zeros of that window.
  Quad m = zero;
  for (std::int64_t j = (at + 1) / 4 * 4; j < 64; j += 4) m = numeric::max_or_second(read.four(t + j), m);
  peak = ceiling(largest(m));
  floor = peak * kInverse;
  last = newest_nonzero();
  return true;
}

// The magnitudes zeros_run reads, a series' absolutes or a chunk's written
// out (bar i's at v[i - from], absolutes already, which taking them again
// leaves as they are): one reading, so that the run is compiled once.
struct Flat {
  static constexpr bool cheap = true;
  const double* v;
  std::int64_t from;
  double one(std::int64_t i) const { return std::fabs(v[i - from]); }
  Quad four(std::int64_t i) const { return numeric::abs(Quad::load(v + (i - from))); }
};

// What a run of blocks by their zero bits leaves of the rule's state, and
// of the bar-by-bar loop's own counts.
struct ZeroRun {
  std::int64_t t;
  double peak, floor;
  std::int64_t last, quiet, fresh_at, entered;
  bool small;
  std::int64_t next_try;  // the first bar at which to ask again
  bool quiet_long;        // kQuiet bars without an event: back to marking
};

// Blocks of 64 bars from t by their zero bits (zeros_block), while they go
// so and hold fresh bars enough to pay for it: after a block with fewer
// than two, which cost more than the bar-by-bar steps over it would have,
// the next is left to them. Bars from `reach` on can be read: a series
// itself reaches back into the window before the run, so that a block whose
// run of zeros began before its chunk is still taken, where a chunk's
// magnitudes written out start at its first bar. Out of line, its state
// handed in and back by value: the loop's own state stays in its registers,
// which references into it would not.
[[gnu::noinline]] ZeroRun zeros_run(const Flat read, std::int64_t t, std::int64_t end, std::int64_t from,
                                    std::int64_t reach, std::int64_t span, double peak, double floor, std::int64_t last,
                                    std::int64_t quiet, std::int64_t fresh_at, std::uint64_t* fresh) {
  ZeroRun r{t, peak, floor, last, quiet, fresh_at, 0, false, t + 4 * kBlock, false};
  bool clean = false;
  while (r.t + kBlock <= end) {
    ZeroBlock z;
    const double before = r.peak;
    if (!zeros_block(read, r.t, reach, span, clean, r.peak, r.floor, r.last, z)) {
      // A value far below the rest (or NaN): the steps take the next few.
      r.next_try = r.t + 4 * kBlock;
      return r;
    }
    clean = true;
    if (z.fresh != 0) {
      const std::int64_t off = r.t - from;
      fresh[off / 64] |= z.fresh << (off % 64);
      if (off % 64 != 0 && (z.fresh >> (64 - off % 64)) != 0) fresh[off / 64 + 1] |= z.fresh >> (64 - off % 64);
      r.fresh_at = z.newest_fresh;
      r.entered += 2 * std::popcount(z.fresh);
    }
    r.small = r.small || z.fresh != 0 || (before > 0.0 && z.zeros);
    if (z.fresh != 0 || r.peak != before) r.quiet = r.t + kBlock - 1;
    r.t += kBlock;
    if (r.t - 1 - r.quiet >= kQuiet) {
      r.quiet_long = true;
      return r;
    }
    if (std::popcount(z.fresh) < 2) {
      r.next_try = r.t + kBlock;
      return r;
    }
  }
  r.next_try = r.t + kBlock;
  return r;
}

}  // namespace

// One bar of magnitude m, by the rule itself.
bool Decision::enter(double m, std::int64_t t) {
  ++entered_;
  if (m != m) {
    take_nan(t);
    return false;
  }
  bool rose;
  return rule(m, t, span_, peak_, floor_, last_, rose);
}

// Of the bars t .. t + 63 whose small ones (against the floor) are `small`
// and whose ones above the peak (or NaN) are `over`: the first (0 ..) that
// must go through `enter`, one over the peak or one whose window is left
// without a large value; 64 or more where none is.
std::int64_t Decision::first_trouble(std::uint64_t small, std::uint64_t over, std::int64_t t) const {
  auto at = static_cast<std::int64_t>(std::countr_zero(over));
  // The bars before the block's first large value have only the one before
  // the block in their windows, the first of them left at bar last_ + span_.
  if (const std::int64_t lead = std::max<std::int64_t>(last_ + span_ - t, 0); lead < std::countr_zero(~small))
    at = std::min(at, lead);
  // After a large value, a stretch of small values as long as the window
  // leaves it at the stretch's last bar: bits that start span_ ones in a
  // row, by halving, for a window that fits in the block.
  if (span_ <= kBlock) {
    std::uint64_t runs = small;
    std::int64_t run = 1;
    for (; 2 * run <= span_; run *= 2) runs &= runs >> run;
    runs &= runs >> (span_ - run);
    if (runs != 0) at = std::min<std::int64_t>(at, std::countr_zero(runs) + span_ - 1);
  }
  return at;
}

// The newest large value after the first `bars` bars from t, whose small
// ones are `small`.
std::int64_t Decision::newest(std::uint64_t small, std::int64_t t, std::int64_t bars) const {
  const std::uint64_t counted = bars >= kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << bars) - 1;
  const std::uint64_t large = ~small & counted;
  return large == 0 ? last_ : t + (kBlock - 1) - std::countl_zero(large);
}

// From the top sixteen bits alone: a power of two's are its exponent's, so
// a magnitude is at least a normal power of two exactly where its top
// sixteen bits are at least the power's, and its ceiling is the next power
// of two where the first four bits of its mantissa are not all 0. Unsure
// where a NaN has its sign bit set, where the largest lies within a
// sixteenth above a power of two that would be the peak, and where a bound
// is subnormal; no for an infinity or a NaN, which go bar by bar.
Decision::Verdict Decision::settle(const Scale& s, std::int64_t end) {
  const int low = s.least, top = s.most;
  // Magnitudes have no sign but a NaN's, which the range tells.
  if (low < 0) return Verdict::unsure;
  if (top >= 0x7ff0) return Verdict::no;
  const int exponent = top >> 4;
  if (exponent == 0) return Verdict::unsure;
  const auto power = [](int e) { return std::bit_cast<double>(std::uint64_t{static_cast<unsigned>(e)} << 52); };
  // The largest is at least 2^e, and above it unless its first four bits are
  // 0: its ceiling is 2^(e+1) then (the largest finite power beyond), else
  // 2^e or 2^(e+1).
  const double above = power(std::min(exponent + 1, 0x7fe));
  double peak = peak_;
  if (peak < above) {
    if ((top & 15) == 0) {
      // The peak is then 2^e or 2^(e+1), at least the lower: a least below
      // the lower's floor lies below either's, and the exact range would
      // only be read to say no.
      const double lower = std::max(peak, power(exponent)) / kFactor;
      return lower >= kNormal && low < top16(lower) ? Verdict::no : Verdict::unsure;
    }
    peak = above;
  }
  const double floor = peak / kFactor;
  if (floor < kNormal) return Verdict::unsure;
  if (low < top16(floor)) return Verdict::no;
  if (peak != peak_) set_peak(peak);
  last_ = end - 1;
  return Verdict::yes;
}

bool Decision::settle(const Range& r, std::int64_t end) {
  const double peak = std::max(peak_, ceiling(r.top));
  if (r.nan || r.low < peak / kFactor) return false;
  if (peak != peak_) set_peak(peak);
  last_ = end - 1;
  return true;
}

// A window never left whose bars below the floor are zeros between trades
// (a sparse series under a window longer than its gaps) had every chunk
// marked a block a call, each through the stride's and the trouble's
// bookkeeping: here a block is marked inline and tested as `advance` tests
// it. Out of line: inlined into the chunk's decision, it made the walks
// that pass through it a fiftieth slower than the marking it replaces.
[[gnu::noinline]] std::int64_t Decision::pass(const double* values, const std::int64_t from, const std::int64_t end,
                                              bool& small) {
  const Absolutes read{values};
  const std::int64_t last_before = last_;
  const Quad lows = Quad::splat(floor_), tops = Quad::splat(peak_);
  bool passed_small = false;
  std::int64_t t = from;
  for (; t < end; t += kBlock) {
    const std::int64_t n = std::min(kBlock, end - t);
    std::uint64_t s = 0;
    unsigned under = 15u;
    if (n == kBlock) {
      auto within = tops <= tops;
#pragma GCC unroll 16
      for (std::int64_t j = 0; j < kBlock; j += 4) {
        const Quad q = read.four(t + j);
        s |= std::uint64_t{detail::four_bits(q < lows)} << j;
        within = within & (q <= tops);
      }
      under = detail::four_bits(within);
    } else {
      std::int64_t j = 0;
      for (; j + 4 <= n; j += 4) {
        const Quad q = read.four(t + j);
        s |= std::uint64_t{detail::four_bits(q < lows)} << j;
        under &= detail::four_bits(q <= tops);
      }
      for (; j < n; ++j) {
        const double a = read.one(t + j);
        s |= std::uint64_t{a < floor_} << j;
        under &= a <= peak_ ? 15u : 0u;
      }
    }
    // A bar above the peak (or NaN) anywhere in the block stops the pass
    // at the block, as one that must go through the rule.
    if (under != 15u || (s != 0 && first_trouble(s, 0, t) < n)) break;
    last_ = newest(s, t, n);
    passed_small = passed_small || s != 0;
  }
  t = std::min(t, end);  // a last block short of 64 bars
  if (t - from < kBlock) {
    last_ = last_before;
    return from;
  }
  stride_ = kBlock;  // marking's stride after a block without trouble
  small = small || passed_small;
  return t;
}

std::int64_t Decision::advance(const Source& source, std::int64_t t, const std::int64_t end) {
  while (t < end) {
    if (peak_ != peak_) {  // a NaN was taken in: every bar counts as large
      last_ = end - 1;
      return end;
    }
    // After a bar that went through the rule, the bars after it are marked
    // again, against the new floor and peak: where such bars come every few
    // bars, a few bars at a time.
    const std::int64_t n = std::min(stride_, end - t);
    const Marks m = source.marks(source.context, t, n, floor_, peak_);
    small_ = small_ || m.small != 0;
    const std::int64_t at = (m.small | m.over) == 0 ? kBlock : first_trouble(m.small, m.over, t);
    if (at >= n) {
      last_ = newest(m.small, t, n);
      t += n;
      stride_ = std::min(2 * stride_, kBlock);
      continue;
    }
    stride_ = std::clamp<std::int64_t>(2 * (at + 1), 8, kBlock);
    if (at > 0) last_ = newest(m.small, t, at);
    // The bar itself by the rule; the marks after it are taken again, its
    // peak may have moved.
    double one;
    source.fill(source.context, t + at, t + at + 1, &one);
    if (enter(one, t + at)) return t + at;
    t += at + 1;
  }
  return end;
}

void Decision::restart(std::int64_t t, const Source& source) {
  fresh_at_ = t;
  const std::int64_t first = t - span_ + 1;
  if (span_ <= kBlock) {
    // A short window's magnitudes at once: cheaper than its range and its
    // marks, each read apart.
    std::array<double, kBlock> m;
    source.fill(source.context, first, t + 1, m.data());
    if (!afresh(m.data(), t)) take_nan(t);  // only a seed's window can hold one
    return;
  }
  const Range r = source.range(source.context, first, t + 1);
  if (r.nan) {  // only a seed's window can hold one: a window with a NaN is never left
    take_nan(t);
    return;
  }
  set_peak(ceiling(r.top));
  // The newest value not below the new floor, from the newest back.
  last_ = t - span_;
  for (std::int64_t to = t + 1; to > first;) {
    const std::int64_t from = std::max(first, to - kBlock);
    const std::uint64_t small = source.marks(source.context, from, to - from, floor_, peak_).small;
    const std::uint64_t counted = to - from >= kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << (to - from)) - 1;
    if (const std::uint64_t large = ~small & counted; large != 0) {
      last_ = from + (kBlock - 1) - std::countl_zero(large);
      return;
    }
    to = from;
  }
}

bool Decision::afresh(const double* m, std::int64_t t) {
  fresh_at_ = t;
  double top = 0.0;
  bool nan = false;
  for (std::int64_t j = 0; j < span_; ++j) {
    top = m[j] > top ? m[j] : top;
    nan = nan || m[j] != m[j];
  }
  if (nan) return false;
  set_peak(ceiling(top));
  last_ = t - span_;
  for (std::int64_t j = span_ - 1; j >= 0; --j)
    if (!(m[j] < floor_)) {
      last_ = t - span_ + 1 + j;
      break;
    }
  return true;
}

std::int64_t Decision::by_bar(const double* m, std::int64_t from, std::int64_t t, std::int64_t end,
                              std::uint64_t* fresh, const Source& source) {
  // The magnitudes as written out, or where they are a series' absolutes
  // (m null), from the series itself: writing a chunk out first cost more
  // than the rule's own bars.
  std::int64_t stop = end;  // the steps' stretch: to here
  const auto over = [&](const auto read) __attribute__((always_inline)) {
    // The rule's own state in registers: as members, each bar would store
    // and load it again.
    double peak = peak_, floor = floor_;
    std::int64_t last = last_, quiet = t, entered = 0;
    bool small = false;
    const std::int64_t span = span_;
    // After a NaN every bar counts as large.
    const auto nan_to = [&](std::int64_t to) __attribute__((always_inline)) {
      last_ = to - 1;
      return to;
    };
    const auto keep = [&]() __attribute__((always_inline)) {
      peak_ = peak;
      floor_ = floor;
      last_ = last;
      small_ = small_ || small;
      entered_ += entered;
      entered = 0;
    };
    // A NaN at bar `at`: the window holds it for good.
    const auto nan_at = [&](std::int64_t at) __attribute__((always_inline)) {
      keep();
      take_nan(at);
      return nan_to(end);
    };
    // The sums taken afresh after bar f: the peak becomes the window's own,
    // and the newest value not below its floor the last large one (a
    // window that was left holds no NaN). A window that reaches back
    // before the chunk is read from the source. Inlined: out of line, the
    // state it moves would live in memory, every bar waiting on its stores.
    const auto afresh_after = [&](std::int64_t f) __attribute__((always_inline)) {
      ++entered;
      mark_fresh(fresh, from, f);
      const std::int64_t first = f - span + 1;
      if (first >= from) {
        fresh_at_ = f;
        if (span <= 8) {
          // Four to eight values (a window of three or fewer is summed
          // afresh at every bar and never comes here) in two loads, which
          // overlap where they are fewer: the peak and the newest large
          // value found side by side, not in a chain of comparisons a value
          // at a time, on which the next bars waited.
          const Quad older = read.four(first), newer = read.four(f - 3);
          const Quad top = numeric::max_or_second(older, newer);
          if (detail::four_bits(top == Quad::splat(0.0)) == 15u) {
            // A window of zeros (a stretch without a trade): its peak 0, and
            // every value its floor's, the newest this bar's. Told by a
            // branch, which the bars after it need not wait on as they
            // would on the peak found.
            peak = floor = 0.0;
            last = quiet = f;
            ++quiet;
            return true;
          }
          peak = ceiling(largest(top));
          floor = peak * kInverse;
          const unsigned newer_large = detail::four_bits(newer >= Quad::splat(floor));
          const unsigned older_large = detail::four_bits(older >= Quad::splat(floor));
          last = newer_large != 0   ? f - 3 + (31 - std::countl_zero(newer_large))
                 : older_large != 0 ? first + (31 - std::countl_zero(older_large))
                                    : f - span;
        } else {
          // Four at a time, the oldest four overlapping the next where the
          // span is not a multiple of four (a largest and a newest large
          // value read the same so): a chain of comparisons a value at a
          // time was most of a fresh bar's wait.
          Quad top = read.four(first);
          for (std::int64_t k = f - 3; k > first; k -= 4) top = numeric::max_or_second(read.four(k), top);
          if (detail::four_bits(top == Quad::splat(0.0)) == 15u) {
            peak = floor = 0.0;  // a window of zeros, as above
            last = quiet = f;
            ++quiet;
            return true;
          }
          peak = ceiling(largest(top));
          floor = peak * kInverse;
          last = f - span;
          for (std::int64_t k = f - 3;; k -= 4) {
            const std::int64_t at = std::max(k, first);
            if (const unsigned large = detail::four_bits(read.four(at) >= Quad::splat(floor)); large != 0) {
              last = at + 31 - std::countl_zero(large);
              break;
            }
            if (at == first) break;
          }
        }
      } else {
        keep();
        restart(f, source);
        if (nan()) return false;  // a seed's window held one: kept as it stands
        peak = peak_;
        floor = floor_;
        last = last_;
      }
      quiet = f + 1;
      return true;
    };
    // Bar `at`, above the peak: the peak becomes its ceiling and it the
    // newest large value; false where it is NaN.
    const auto raised = [&](std::int64_t at) __attribute__((always_inline)) {
      const double v = read.one(at);
      if (v != v) return false;
      peak = ceiling(v);
      floor = peak * kInverse;
      last = at;
      quiet = at;
      ++entered;
      return true;
    };
    while (t < stop) {
      // Four bars at once: those before the first above the peak (or NaN)
      // by their large ones (only a bar before the first large one can be
      // left without one: a window holds more than three values, the first
      // at last + span), and that bar raising the peak, its own newest
      // large value. On sparse series a peak taken afresh from a window
      // of zeros is passed by the next bar that trades.
      // Eight at once where the window holds more than eight values: none
      // is then left between two large ones of the eight, which take the
      // four's step. On series with stretches of bars without a trade, where
      // the rule's events come every few dozen bars, most bars between them
      // pass so, in half the steps.
      if (span > 8 && t + 8 <= end) {
        const Quad peaks = Quad::splat(peak), floors = Quad::splat(floor);
        Quad q0, q1;
        unsigned within;
        // The steps whose bars are all within the peak in a loop of their
        // own, which leaves it only for a bar above the peak or an event:
        // in the one loop, each such step (most of them between events) went
        // through the tests and jumps of every other, and broadcast the peak
        // and its floor again.
        enum class Next { raise, step, stop } next = Next::raise;
        for (;;) {
          q0 = read.four(t);
          q1 = read.four(t + 4);
          within = detail::four_bits(q0 <= peaks) | (detail::four_bits(q1 <= peaks) << 4);
          if (within != 255u) break;
          const unsigned large = detail::four_bits(q0 >= floors) | (detail::four_bits(q1 >= floors) << 4);
          if (const std::int64_t left = last + span; left < t + std::countr_zero(large | 256u)) {
            small = true;
            if (!afresh_after(left)) return nan_to(end);
            t = left + 1;
            next = Next::step;
            break;
          }
          small = small || large != 255u;
          const std::int64_t found = t + 31 - std::countl_zero(large);
          last = large != 0 ? found : last;
          t += 8;
          if (t - 1 - quiet >= kQuiet) {
            next = Next::stop;
            break;
          }
          if (t + 8 > end) {
            next = Next::step;
            break;
          }
        }
        if (next == Next::step) continue;
        if (next == Next::stop) break;
        // The bars before the first above the peak (or NaN), and that bar,
        // as the four's step takes them: after a window of zeros the next
        // bars that trade raise the peak, and a step of four taking them
        // again after this one cost as much as the pass it saved.
        const auto ok = static_cast<unsigned>(std::countr_zero(~within));
        const unsigned counted = (1u << ok) - 1;
        const unsigned large = (detail::four_bits(q0 >= floors) | (detail::four_bits(q1 >= floors) << 4)) & counted;
        if (const std::int64_t left = last + span; left < t + std::countr_zero(large | (1u << ok))) {
          small = true;
          if (!afresh_after(left)) return nan_to(end);
          t = left + 1;
          continue;
        }
        small = small || large != counted;
        if (large != 0) last = t + 31 - std::countl_zero(large);
        if ((detail::four_bits(q0 == q0) & detail::four_bits(q1 == q1)) == 15u) {
          // The bar above the peak and the rest of the eight at once, none
          // of them NaN: none is left without a large value (that bar is
          // large, and the window holds more values than the step), so the
          // peak after them is the ceiling of their largest (the bars before
          // it are at most the peak it passes), and their newest large value
          // the newest not below its floor (the last to raise the peak is,
          // being above half its ceiling). After a window of zeros the bars
          // that trade raise the peak several times in a few bars: one at a
          // time, each was a step of its own, at a branch the loop could not
          // foresee.
          peak = ceiling(largest(numeric::max_or_second(q0, q1)));
          floor = peak * kInverse;
          const Quad raised_floors = Quad::splat(floor);
          const unsigned high =
              (detail::four_bits(q0 >= raised_floors) | (detail::four_bits(q1 >= raised_floors) << 4)) & ~counted;
          last = t + 31 - std::countl_zero(high);
          quiet = t + ok;
          ++entered;
          t += 8;
          continue;
        }
        t += ok;
        if (!raised(t)) return nan_at(t);
        ++t;
        continue;
      }
      if (t + 4 <= end) {
        const Quad q = read.four(t);
        const unsigned within = detail::four_bits(q <= Quad::splat(peak));
        const auto ok = static_cast<unsigned>(std::countr_zero(~within));  // 4 where all are
        const unsigned counted = (1u << ok) - 1;
        const unsigned large = detail::four_bits(q >= Quad::splat(floor)) & counted;
        if (const std::int64_t left = last + span; left < t + std::countr_zero(large | (1u << ok))) {
          small = true;  // bars t .. left, all before the first large one
          if (!afresh_after(left)) return nan_to(end);
          t = left + 1;
          continue;
        }
        small = small || large != counted;
        if (large != 0) last = t + 31 - std::countl_zero(large);
        if (ok == 4) {
          t += 4;
          if (t - 1 - quiet >= kQuiet) break;
          continue;
        }
        if (detail::four_bits(q == q) == 15u) {
          // The bar above the peak and the rest of the four at once, none
          // NaN, as the eight's step takes them: the window holds four
          // values or more, so none is left after that bar within the four.
          // On a sparse series each bar that trades after a window of zeros
          // so costs no step of its own. The bars before it are at most the
          // peak it passes, and it is above 0: the newest of the four above
          // 0, and the newest not below the raised floor, are that bar or
          // one after it.
          const unsigned traded = detail::four_bits(q > Quad::splat(0.0));
          peak = ceiling(largest(q));
          floor = peak * kInverse;
          const unsigned high = detail::four_bits(q >= Quad::splat(floor));
          last = newest_of(t + 31 - std::countl_zero(traded), t + 31 - std::countl_zero(high));
          quiet = t + ok;
          ++entered;
          t += 4;
          continue;
        }
        t += ok;
        if (!raised(t)) return nan_at(t);
        ++t;
        continue;
      }
      const double v = read.one(t);
      if (v != v) return nan_at(t);
      small = small || v < floor;
      bool rose;
      if (rule(v, t, span, peak, floor, last, rose)) {
        if (!afresh_after(t)) return nan_to(end);
      } else if (rose) {
        quiet = t;
        ++entered;
      } else if (t - quiet >= kQuiet) {
        ++t;
        break;
      }
      ++t;
    }
    keep();
    return t;
  };
  // Where windows of zeros and trades of like sizes may be taken by blocks
  // of 64 bars (zeros_run), the steps above run between those blocks, a
  // stretch at a time, and by blocks again after it. Apart from the steps,
  // whose state stays in registers of their own.
  const bool blocks = span_ > static_cast<std::int64_t>(kShort) && span_ <= kZeroBlocks;
  const Flat flat = m == nullptr ? Flat{source.values, 0} : Flat{m, from};
  const auto drive = [&](const auto read) __attribute__((always_inline)) {
    for (;;) {
      if (blocks && t + kBlock <= end) {
        const ZeroRun z =
            zeros_run(flat, t, end, from, m == nullptr ? 1 - span_ : from, span_, peak_, floor_, last_, t, fresh_at_, fresh);
        t = z.t;
        peak_ = z.peak;
        floor_ = z.floor;
        last_ = z.last;
        fresh_at_ = z.fresh_at;
        entered_ += z.entered;
        small_ = small_ || z.small;
        if (z.quiet_long) return t;
        stop = std::min(end, z.next_try);
      } else {
        stop = end;
      }
      if (t >= end) return end;
      // One call of the steps (each call is a copy of them): short of its
      // stretch, a stretch without an event (back to marking).
      const std::int64_t at = over(read);
      if (!blocks || at < stop || at >= end) return at;
      t = at;
    }
  };
  if (m == nullptr) return drive(Absolutes{source.values});
  return drive(Kept{m, from});
}

Watch seeded(std::uint64_t span, const Source& source) {
  if (span == 0) return {0.0, 0};  // no window: nothing taken in
  Decision d({0.0, 0}, span);
  d.restart(0, source);
  return d.stop(1);
}

void Chunks::add(const Watch& w, std::uint64_t span, const Source& source) {
  ORVIK_ASSERT(count_ < kMost, "more windows than a loop's decisions hold");
  ORVIK_ASSERT(at_ == 0, "a window added after the run began");
  decisions_.set(count_, w, span);
  sources_[count_] = source;
  settles_[count_] = true;
  by_bar_[count_] = false;
  kept_chunk_[count_] = 0;
  ++count_;
}

bool Chunks::next(Chunk& c) {
  if (played_ != nullptr) {
    if (played_at_ == played_->steps.size()) return false;
    c = played_->steps[played_at_++].chunk;
    return true;
  }
  if (at_ >= bars_) {
    if (!finished_) {
      finish();
      if (script_ != nullptr)
        for (std::size_t i = 0; i < count_; ++i) script_->watches[i] = decisions_[i].stop(bars_);
    }
    return false;
  }
  if (script_ != nullptr) script_->steps.push_back({});
  const bool handed = next_chunk(c);
  if (script_ != nullptr) script_->steps.back().chunk = c;
  return handed;
}

bool Chunks::next_chunk(Chunk& c) {
  c.from = at_;
  c.to = std::min(bars_, at_ + kChunk);
  c.every = c.due = 0;
  // A chunk ends at the first bar after which a window's sums are due
  // afresh for the drift: the loop takes them afresh there.
  for (std::size_t i = 0; i < count_; ++i) {
    const Decision& d = decisions_[i];
    if (d.every_bar()) {
      if (!d.nan()) c.every |= 1u << i;
      continue;
    }
    const std::int64_t due = d.due();
    ORVIK_ASSERT(due >= static_cast<std::int64_t>(at_), "a window's drift due before its chunk");
    if (due < static_cast<std::int64_t>(c.to)) c.to = static_cast<std::size_t>(due) + 1;
  }
  for (std::size_t i = 0; i < count_; ++i)
    if (decisions_[i].due() == static_cast<std::int64_t>(c.to) - 1) c.due |= 1u << i;
  c.ahead = ahead_;
  at_ = c.to;
  return true;
}

bool Chunks::settled(const Chunk& c, const Seen* seen, std::size_t seen_to) {
  if (played_ != nullptr) return played_->steps[played_at_ - 1].settled;
  const bool settled = settle_chunk(c, seen, seen_to);
  if (script_ != nullptr) script_->steps.back().settled = settled;
  return settled;
}

bool Chunks::settle_chunk(const Chunk& c, const Seen* seen, std::size_t seen_to) {
  open_ = 0;
  const auto from = static_cast<std::int64_t>(c.from), to = static_cast<std::int64_t>(c.to);
  // A chunk's scale found once for the windows that read the same
  // magnitudes over the same bars.
  std::array<Scale, kMost> scales;
  std::array<std::int64_t, kMost> scaled_to;
  std::size_t found = 0;
  std::array<std::size_t, kMost> found_of{};
  const auto scale = [&](std::size_t i, std::int64_t end) -> Scale {
    const Source& s = sources_[i];
    if (seen != nullptr && ((seen->known >> i) & 1u) != 0) {
      // What the loop found, and the bar after it as the source reads it
      // (the chunk's last, where the loop ran it apart).
      Scale out = seen->scales[i];
      if (const auto after = static_cast<std::int64_t>(seen_to); end > after) {
        const Scale rest = s.scale(s.context, after, end);
        out.least = std::min(out.least, rest.least);
        out.most = std::max(out.most, rest.most);
      }
      return out;
    }
    for (std::size_t k = 0; k < found; ++k)
      if (same_magnitudes(sources_[found_of[k]], s) && scaled_to[k] == end) return scales[k];
    found_of[found] = i;
    scaled_to[found] = end;
    scales[found] = s.scale(s.context, from, end);
    return scales[found++];
  };
  for (std::size_t i = 0; i < count_; ++i) {
    Decision& d = decisions_[i];
    if (d.nan()) continue;  // never afresh again
    const Source& source = sources_[i];
    if (d.every_bar()) {
      // A NaN stops a window summed afresh at every bar: found bar by bar
      // where the scale cannot rule one out (an infinity looks like one).
      if (!scale(i, to).may_hold_nan()) continue;
      for (std::int64_t t = from; t < to; t += 64) {
        const std::int64_t n = std::min<std::int64_t>(64, to - t);
        // Over an infinite peak only a NaN is not at most it.
        if (source.marks(source.context, t, n, 0.0, std::numeric_limits<double>::infinity()).over != 0) {
          open_ |= 1u << i;
          break;
        }
      }
      continue;
    }
    const bool due = ((c.due >> i) & 1u) != 0;
    const std::int64_t end = due ? to - 1 : to;
    if (seen != nullptr && ((seen->by_loop >> i) & 1u) != 0 && static_cast<std::int64_t>(seen_to) == end) {
      // The loop followed the rule over the chunk's bars: no window was left
      // without a large value. As `decide` would leave it: a chunk with
      // magnitudes below the floor most likely followed by another.
      d.ruled(seen->newest[i], seen->peaks[i]);
      settles_[i] = ((seen->small >> i) & 1u) == 0;
      by_bar_[i] = false;
      if (due) d.restart(to - 1, source);
      continue;
    }
    // A window whose last chunk did not settle at once is marked without a
    // look at its scale, unless the loop found that scale as it ran: the
    // look then costs a few operations, and a walk that leaves 0 settles
    // its next chunk so, where marking it cost a third of its marks.
    const bool found = seen != nullptr && ((seen->known >> i) & 1u) != 0;
    if (!settles_[i] && !found) {
      open_ |= 1u << i;
      continue;
    }
    bool ok = true;
    if (end > from) {
      const Decision::Verdict verdict = d.settle(scale(i, end), end);
      ok = verdict == Decision::Verdict::yes ||
           (verdict == Decision::Verdict::unsure && settles_[i] &&
            d.settle(source.range(source.context, from, end), end));
    }
    if (!ok) {
      open_ |= 1u << i;
      continue;
    }
    settles_[i] = true;
    if (due) d.restart(to - 1, source);
  }
  if (open_ == 0) ahead_ = always_ahead_;
  return open_ == 0;
}

const Source& Chunks::kept(std::size_t i, const Chunk& c) {
  if (kept_chunk_[i] != c.from + 1) {
    if (!kept_) kept_ = std::make_unique_for_overwrite<double[]>(kMost * kChunk);
    double* const m = kept_.get() + i * kChunk;
    const auto from = static_cast<std::int64_t>(c.from);
    sources_[i].fill(sources_[i].context, from, static_cast<std::int64_t>(c.to), m);
    kept_at_.set(i, m, from);
    using R = Reading<Kept>;
    kept_sources_[i] = {&kept_at_[i], &R::fill, &R::scale, &R::range, &R::marks, nullptr, nullptr, true};
    kept_chunk_[i] = c.from + 1;
  }
  return kept_sources_[i];
}

// Window i over a chunk its scale did not settle: its fresh bars to the
// chunk's bits. Where bars that go through the rule come every few dozen
// bars, each found by marking a block costs more than the rule itself: then
// bar by bar over the chunk written out, from the next chunk on at once.
void Chunks::decide(const Chunk& c, std::size_t i, std::uint64_t* fresh) {
  Decision& d = decisions_[i];
  const Source& source = sources_[i];
  const auto from = static_cast<std::int64_t>(c.from), to = static_cast<std::int64_t>(c.to);
  // Magnitudes found at a cost (a call a bar) are written out before
  // anything else reads them.
  const Source& marked = source.cheap ? source : kept(i, c);
  d.took_small();
  d.took_entered();
  bool by_bar = by_bar_[i];
  std::int64_t before = std::numeric_limits<std::int64_t>::min() / 2;  // the last fresh bar
  bool passed_small = false;  // a bar below the floor among those passed at once
  for (std::int64_t t = from; t < to;) {
    const std::int64_t stop = std::min(to, d.due());
    if (t == stop) {
      // The drift's bar: the sums are taken afresh after it whatever the
      // window holds.
      mark_fresh(fresh, from, t);
      d.restart(t, source);
      ++t;
      continue;
    }
    if (by_bar) {
      const double* m = nullptr;  // a series' absolutes are read from the series
      if (source.values == nullptr) {
        kept(i, c);
        m = kept_at_[i].first;
      }
      t = d.by_bar(m, from, t, stop, fresh, source);
      by_bar = false;
      continue;
    }
    if (t == from && source.values != nullptr && !d.nan()) {
      // A chunk whose windows are never left (their small bars zeros
      // between trades within the window's length) in one pass; marking
      // takes the bars from where it stopped, unless that was in its first
      // block (then from the chunk's first bar, as before).
      if (const std::int64_t past = d.pass(source.values, t, stop, passed_small); past > t) {
        t = past;
        continue;
      }
    }
    const std::int64_t f = d.advance(marked, t, stop);
    if (f >= stop) {
      t = stop;
      continue;
    }
    mark_fresh(fresh, from, f);
    d.restart(f, source);
    t = f + 1;
    by_bar = f - before <= kDenseGap;
    before = f;
  }
  by_bar_[i] = d.took_entered() * kByBar >= to - from;
  // A chunk that went bar by bar without a magnitude below the floor (it
  // moved the peak, or its scale could not tell) may be followed by one
  // that settles at once; one with such magnitudes most likely is not.
  settles_[i] = !d.took_small() && !passed_small;
}

std::span<const Event> Chunks::events(const Chunk& c) {
  if (played_ != nullptr) {
    const Script::Step& step = played_->steps[played_at_ - 1];
    return {played_->events.data() + step.from, step.to - step.from};
  }
  const std::span<const Event> out = decide_events(c);
  if (script_ != nullptr) {
    Script::Step& step = script_->steps.back();
    step.from = script_->events.size();
    script_->events.insert(script_->events.end(), out.begin(), out.end());
    step.to = script_->events.size();
  }
  return out;
}

std::span<const Event> Chunks::decide_events(const Chunk& c) {
  const auto from = static_cast<std::int64_t>(c.from), to = static_cast<std::int64_t>(c.to);
  constexpr std::size_t kWords = kChunk / 64;
  // Only the rows of the loop's windows, and the words of the chunk's bars,
  // are read: those alone are cleared (a chunk's decisions asked for a
  // kilobyte cleared, most of it for windows the loop does not have).
  std::array<std::array<std::uint64_t, kWords>, kMost> fresh;
  const std::size_t words = (c.to - c.from + 63) / 64;
  for (std::size_t i = 0; i < count_; ++i) std::fill_n(fresh[i].begin(), words, std::uint64_t{0});
  std::array<std::int64_t, kMost> nan_at;
  nan_at.fill(to);
  // A window over the same magnitudes as an earlier open one, its decision
  // standing as that one's (a pair of option lanes of one series under one
  // period), decides every bar of the chunk as it does: it takes the
  // earlier's bars and state, where deciding it too read and marked the
  // same magnitudes against the same bounds again. Found before any decides.
  std::array<std::size_t, kMost> as{};
  for (std::size_t i = 0; i < count_; ++i) {
    as[i] = i;
    if (((open_ >> i) & 1u) == 0 || decisions_[i].every_bar()) continue;
    for (std::size_t e = 0; e < i; ++e)
      if (as[e] == e && ((open_ >> e) & 1u) != 0 && !decisions_[e].every_bar() && by_bar_[e] == by_bar_[i] &&
          same_magnitudes(sources_[e], sources_[i]) && decisions_[e].alike(decisions_[i])) {
        as[i] = e;
        break;
      }
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (((open_ >> i) & 1u) == 0) {
      // Settled: only its drift's bar, at the chunk's last.
      if ((c.due >> i) & 1u) mark_fresh(fresh[i].data(), from, to - 1);
      continue;
    }
    if (const std::size_t e = as[i]; e != i) {
      decisions_[i] = decisions_[e];
      std::copy_n(fresh[e].begin(), words, fresh[i].begin());
      by_bar_[i] = by_bar_[e];
      settles_[i] = settles_[e];
      continue;
    }
    Decision& d = decisions_[i];
    if (d.every_bar()) {
      const Source& source = sources_[i];
      for (std::int64_t t = from; t < to && nan_at[i] == to; t += 64) {
        const std::int64_t n = std::min<std::int64_t>(64, to - t);
        const std::uint64_t nan = source.marks(source.context, t, n, 0.0, std::numeric_limits<double>::infinity()).over;
        if (nan != 0) nan_at[i] = t + std::countr_zero(nan);
      }
      if (nan_at[i] < to) d.take_nan(nan_at[i]);
      continue;
    }
    decide(c, i, fresh[i].data());
  }
  // The bars in order, each with the windows it takes afresh and those
  // summed afresh at every bar from it on.
  // Each event asks only the windows with a fresh bar in its word, and the
  // bars where a NaN stops a window are looked for only where one does: on
  // sparse series a chunk holds a fresh bar every few bars.
  bool nans = false;
  for (std::size_t i = 0; i < count_; ++i) nans = nans || nan_at[i] < to;
  std::size_t n = 0;
  unsigned every = c.every;
  for (std::size_t word = 0; word * 64 < c.to - c.from; ++word) {
    std::uint64_t any = 0;
    unsigned live = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      any |= fresh[i][word];
      live |= static_cast<unsigned>(fresh[i][word] != 0) << i;
    }
    if (nans)
      for (std::size_t i = 0; i < count_; ++i)
        if (nan_at[i] < to && static_cast<std::size_t>(nan_at[i] - from) / 64 == word)
          any |= std::uint64_t{1} << ((nan_at[i] - from) % 64);
    if (!nans && (live & (live - 1)) == 0) {
      // One window's fresh bars alone in the word: each event names it.
      for (; any != 0; any &= any - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(any));
        events_[n++] = {static_cast<std::size_t>(from + static_cast<std::int64_t>(word * 64 + bit)), live, every};
      }
      continue;
    }
    for (; any != 0; any &= any - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(any));
      const auto t = from + static_cast<std::int64_t>(word * 64 + bit);
      std::uint32_t windows = 0;
      for (unsigned l = live; l != 0; l &= l - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(l));
        windows |= static_cast<std::uint32_t>((fresh[i][word] >> bit) & 1u) << i;
      }
      if (nans)
        for (std::size_t i = 0; i < count_; ++i)
          if (nan_at[i] == t) every &= ~(1u << i);
      events_[n++] = {static_cast<std::size_t>(t), windows, every};
    }
  }
  const std::span<const Event> out{events_.data(), n};
  // A loop that ran a chunk only to find it run otherwise had better have
  // its next decided first; one that ran it as it runs, not.
  ahead_ = always_ahead_ || !as_said(c, out);
  return out;
}

bool Chunks::as_said(const Chunk& c, std::span<const Event> events) {
  if (events.empty()) return c.due == 0;
  return events.size() == 1 && c.due != 0 && events[0].bar == c.to - 1 && events[0].fresh == c.due &&
         events[0].every == c.every;
}

void Chunks::finish() {
  finished_ = true;
  if (bars_ == 0) return;
  const auto last = static_cast<std::int64_t>(bars_) - 1;
  for (std::size_t i = 0; i < count_; ++i) {
    Decision& d = decisions_[i];
    if (!d.every_bar()) continue;
    if (d.nan()) d.take_nan(last);
    else d.restart(last, sources_[i]);
  }
}

}  // namespace orvik::indicators::window_watch
