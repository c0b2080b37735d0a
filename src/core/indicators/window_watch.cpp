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
constexpr double kNormal = std::numeric_limits<double>::min();

using numeric::Quad;

// Sixteen-bit lanes, as many as a vector of the level holds: each double
// loaded into them brings its top sixteen bits in its fourth.
using detail::Shorts;
constexpr std::size_t kPerShorts = sizeof(Shorts) / sizeof(double);

using detail::top16;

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

Source Source::of_values(const double* values) {
  using R = Reading<Absolutes>;
  return {values, &R::fill, &R::scale, &R::range, &R::marks, values, nullptr, {values}, true};
}

// Two chains each of the least and largest: the other lanes of a vector
// (the lower bits of each double) are carried along and not read.
Scale Scale::of(const double* m, std::size_t n) {
  Shorts least0, most0;
  for (std::size_t k = 0; k < sizeof(Shorts) / 2; ++k) {
    least0[k] = 0x7fff;
    most0[k] = -0x8000;
  }
  Shorts least1 = least0, most1 = most0;
  std::size_t i = 0;
  for (; i + 4 * kPerShorts <= n; i += 4 * kPerShorts) {
    Shorts a, b, c, d;
    std::memcpy(&a, m + i, sizeof a);
    std::memcpy(&b, m + i + kPerShorts, sizeof b);
    std::memcpy(&c, m + i + 2 * kPerShorts, sizeof c);
    std::memcpy(&d, m + i + 3 * kPerShorts, sizeof d);
    least0 = a < least0 ? a : least0;
    most0 = a > most0 ? a : most0;
    least1 = b < least1 ? b : least1;
    most1 = b > most1 ? b : most1;
    least0 = c < least0 ? c : least0;
    most0 = c > most0 ? c : most0;
    least1 = d < least1 ? d : least1;
    most1 = d > most1 ? d : most1;
  }
  least0 = least1 < least0 ? least1 : least0;
  most0 = most1 > most0 ? most1 : most0;
  Scale s = detail::widened(Scale{}, least0, most0);
  for (; i < n; ++i) {
    s.least = std::min(s.least, top16(m[i]));
    s.most = std::max(s.most, top16(m[i]));
  }
  return s;
}

// A NaN's top sixteen bits are at least 0x7ff0 with the sign cleared: among
// positive values it would be the largest, among negative ones -16 or more.
bool Scale::may_hold_nan() const { return most >= 0x7ff0 || (least < 0 && most >= -16); }

Decision::Decision(const Watch& w, std::uint64_t span) {
  span_ = static_cast<std::int64_t>(std::clamp<std::uint64_t>(span, 1, std::numeric_limits<std::int64_t>::max() / 4));
  set_peak(w.peak);
  // An age beyond the window only means the sums are due now.
  last_ = -1 - static_cast<std::int64_t>(std::min<std::uint64_t>(w.quiet, static_cast<std::uint64_t>(span_)));
}

void Decision::set_peak(double p) {
  peak_ = p;
  floor_ = p / kFactor;
}

Watch Decision::stop(std::size_t bars) const {
  // After a NaN the age tells nothing: 0, however the bars came.
  if (nan()) return {peak_, 0};
  return {peak_, static_cast<std::uint64_t>(static_cast<std::int64_t>(bars) - 1 - last_)};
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
    floor = peak / kFactor;
  }
  return t - last >= span;
}

// Bar i of a chunk from bar `from` among its fresh bars.
void mark_fresh(std::uint64_t* fresh, std::int64_t from, std::int64_t i) {
  fresh[(i - from) / 64] |= std::uint64_t{1} << ((i - from) % 64);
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
// where the signs are mixed, where the largest lies within a sixteenth above
// a power of two that would be the peak, and where a bound is subnormal; no
// for an infinity or a NaN, which go bar by bar.
Decision::Verdict Decision::settle(const Scale& s, std::int64_t end) {
  int low = s.least, top = s.most;
  if (low < 0) {
    if (top >= 0) return Verdict::unsure;
    // All negative: the sign set, the rest ordered as the magnitudes.
    low &= 0x7fff;
    top &= 0x7fff;
  }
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
    if ((top & 15) == 0) return Verdict::unsure;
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
  // The rule's own state in registers: as members, each bar would store
  // and load it again.
  double peak = peak_, floor = floor_;
  std::int64_t last = last_, quiet = t;
  bool small = false;
  const std::int64_t span = span_;
  const auto keep = [&] {
    peak_ = peak;
    floor_ = floor;
    last_ = last;
    small_ = small_ || small;
  };
  // The sums taken afresh after bar f.
  const auto afresh_after = [&](std::int64_t f) {
    ++entered_;
    mark_fresh(fresh, from, f);
    if (f - span + 1 >= from) {
      afresh(m + (f - span + 1 - from), f);  // the window has no NaN: it was never left
    } else {
      keep();
      restart(f, source);  // the window reaches back before the chunk
    }
    peak = peak_;
    floor = floor_;
    last = last_;
    quiet = f + 1;
  };
  while (t < end) {
    // Four bars at once where none is above the peak (or NaN): only a bar
    // before the first large one of the four can be left without a large
    // value (a window holds more than three), the first at last + span.
    if (t + 4 <= end) {
      const Quad q = Quad::load(m + (t - from));
      if (detail::four_bits(q <= Quad::splat(peak)) == 15u) {
        const unsigned large = detail::four_bits(q >= Quad::splat(floor));
        if (const std::int64_t left = last + span; left < t + std::countr_zero(large | 16u)) {
          small = true;  // bars t .. left, all before the first large one
          afresh_after(left);
          t = left + 1;
          continue;
        }
        small = small || large != 15u;
        if (large != 0) last = t + 31 - std::countl_zero(large);
        t += 4;
        if (t - 1 - quiet >= kQuiet) break;
        continue;
      }
    }
    const double v = m[t - from];
    if (v != v) {
      keep();
      take_nan(t);
      last_ = end - 1;
      return end;
    }
    small = small || v < floor;
    bool rose;
    if (rule(v, t, span, peak, floor, last, rose)) {
      afresh_after(t);
    } else if (rose) {
      quiet = t;
      ++entered_;
    } else if (t - quiet >= kQuiet) {
      ++t;
      break;
    }
    ++t;
  }
  keep();
  return t;
}

Scales::Scales(const double* values, std::size_t bars) : values_(values), bars_(bars) {}

const Scale& Scales::at(std::size_t chunk) {
  while (scales_.size() <= chunk) {
    const std::size_t from = scales_.size() * Stretches::kChunk;
    scales_.push_back(Scale::of(values_ + from, std::min(Stretches::kChunk, bars_ - from)));
  }
  return scales_[chunk];
}

Watch seeded(std::uint64_t span, const Source& source) {
  if (span == 0) return {0.0, 0};  // no window: nothing taken in
  Decision d({0.0, 0}, span);
  d.restart(0, source);
  return d.stop(1);
}

void Stretches::add(const Watch& w, std::uint64_t span, const Source& source, Scales* scales) {
  ORVIK_ASSERT(count_ < kMost, "more windows than a loop's decisions hold");
  ORVIK_ASSERT(at_ == 0, "a window added after the run began");
  ORVIK_ASSERT(scales == nullptr || source.values == scales->values(), "shared scales of other values");
  decisions_[count_] = Decision(w, span);
  sources_[count_] = source;
  scales_[count_] = scales;
  settled_[count_] = true;
  if (decisions_[count_].every_bar() && decisions_[count_].nan()) nan_at_[count_] = 0;
  ++count_;
}

// The next kChunk bars (or the rest of the run): every window's fresh bars
// among them as bits, and where a window summed afresh at every bar takes
// in a NaN. A chunk's scale is found once for the windows that read the same
// magnitudes; a window whose chunk does not settle at once goes bar by bar,
// and so does the next chunk of a window whose last did not.
void Stretches::decide() {
  if (decided_ == 0 && fetches()) {
    // The series `prefetch` fetches, once the windows are all in: every
    // series read, the furthest ahead first, each kept unless it is at most
    // a chunk behind the last one kept.
    std::array<std::uintptr_t, kMost * Source::kReads> reads;
    std::size_t n = 0;
    for (std::size_t i = 0; i < count_; ++i)
      for (const double* v : sources_[i].reads)
        if (v != nullptr) reads[n++] = reinterpret_cast<std::uintptr_t>(v);
    std::sort(reads.begin(), reads.begin() + n, std::greater<>());
    for (std::size_t k = 0; k < n; ++k)
      if (aheads_ == 0 || reinterpret_cast<std::uintptr_t>(ahead_[aheads_ - 1]) - reads[k] >= kChunk * sizeof(double))
        ahead_[aheads_++] = reinterpret_cast<const double*>(reads[k]);
  }
  chunk_ = decided_;
  decided_ = std::min(bars_, chunk_ + kChunk);
  const auto from = static_cast<std::int64_t>(chunk_), to = static_cast<std::int64_t>(decided_);
  // The window whose magnitudes each window reads (the first that reads
  // them), how many read them, their scale where found, and whether they
  // are written out.
  std::array<std::size_t, kMost> like, twin;
  std::array<unsigned, kMost> readers{};
  std::array<Scale, kMost> scales, heads;
  std::array<bool, kMost> scaled{}, filled{}, headed{};
  for (std::size_t i = 0; i < count_; ++i) {
    like[i] = twin[i] = i;
    if (decisions_[i].nan()) continue;  // never afresh again
    const Source& source = sources_[i];
    for (std::size_t j = 0; j < i && like[i] == i; ++j) {
      const Source& other = sources_[j];
      // The same series, the same magnitudes (one object, or a key), read
      // alike.
      const bool same = source.values != nullptr
                            ? other.values == source.values
                            : other.marks == source.marks && (other.context == source.context ||
                                                              (source.key != nullptr && other.key == source.key));
      if (same && !decisions_[j].nan()) like[i] = like[j];
    }
    // A window that reads what an earlier one reads, in the same state
    // (option lanes of one series whose sets share a window), decides every
    // bar as it does: its decision is that one's.
    for (std::size_t j = 0; j < i && twin[i] == i && like[i] != i; ++j)
      if (twin[j] == j && like[j] == like[i] && decisions_[j].alike(decisions_[i]) && settled_[j] == settled_[i] &&
          by_bar_[j] == by_bar_[i])
        twin[i] = j;
    if (twin[i] == i) ++readers[like[i]];
  }
  // Magnitudes written out once, for every window that reads them.
  const auto fill = [&](std::size_t k) {
    filled[k] = true;
    if (!kept_) kept_ = std::make_unique_for_overwrite<double[]>(count_ * kChunk);
    double* const m = kept_.get() + k * kChunk;
    sources_[k].fill(sources_[k].context, from, to, m);
    kept_at_[k] = {m, from};
    using R = Reading<Kept>;
    kept_sources_[k] = {&kept_at_[k], &R::fill, &R::scale, &R::range, &R::marks, nullptr, nullptr, {}, true};
  };
  for (std::size_t i = 0; i < count_; ++i) {
    if (const std::size_t j = twin[i]; j != i) {
      decisions_[i] = decisions_[j];
      fresh_[i] = fresh_[j];
      settled_[i] = settled_[j];
      by_bar_[i] = by_bar_[j];
      nan_at_[i] = nan_at_[j];
      continue;
    }
    fresh_[i].fill(0);
    Decision& d = decisions_[i];
    if (d.nan()) continue;
    const Source& source = sources_[i];
    const std::size_t k = like[i];
    // Magnitudes found at a cost (a call a bar) are written out before
    // anything else reads them; cheap ones are found again for each use
    // until a second window goes bar by bar over them.
    if (!sources_[k].cheap && !filled[k]) fill(k);
    const auto chunk = [&](bool marking) -> const Source& {
      if (filled[k]) return kept_sources_[k];
      if (marking && readers[k] > 1) {
        fill(k);
        return kept_sources_[k];
      }
      return source;
    };
    const auto scale = [&]() -> const Scale& {
      if (!scaled[k]) {
        const Source& c = chunk(false);
        scales[k] = scales_[k] != nullptr ? scales_[k]->at(chunk_ / kChunk) : c.scale(c.context, from, to);
        scaled[k] = true;
      }
      return scales[k];
    };
    if (d.every_bar()) {
      if (!scale().may_hold_nan()) continue;
      const Source& c = chunk(true);
      for (std::int64_t t = from; t < to; t += kBlock) {
        const std::int64_t n = std::min(kBlock, to - t);
        // Over an infinite peak only a NaN is not at most it.
        const std::uint64_t nan = c.marks(c.context, t, n, 0.0, std::numeric_limits<double>::infinity()).over;
        if (nan != 0) {
          const std::int64_t at = t + std::countr_zero(nan);
          d.take_nan(at);
          nan_at_[i] = static_cast<std::size_t>(at);
          break;
        }
      }
      continue;
    }
    // A chunk whose first block cannot settle cannot either (its peak is
    // at least the block's, its least at most the block's): the block's
    // scale, not the chunk's, tells a series that never settles (a first
    // chunk, or one after a chunk without a small magnitude).
    if (settled_[i] && !scaled[k] && scales_[k] == nullptr && to - from > 2 * kBlock) {
      if (!headed[k]) {
        const Source& c = chunk(false);
        heads[k] = c.scale(c.context, from, from + kBlock);
        headed[k] = true;
      }
      Decision probe = d;
      settled_[i] = probe.settle(heads[k], from + kBlock) != Decision::Verdict::no;
    }
    if (settled_[i]) {
      const Decision::Verdict verdict = d.settle(scale(), to);
      if (verdict == Decision::Verdict::yes) continue;
      if (verdict == Decision::Verdict::unsure) {
        const Source& c = chunk(true);
        if (d.settle(c.range(c.context, from, to), to)) continue;
      }
    }
    const Source& c = chunk(true);
    d.took_small();
    d.took_entered();
    // Where bars that go through the rule come every few dozen bars, each
    // found by marking a block costs more than the rule itself: then bar by
    // bar over the chunk written out, from the next chunk on at once.
    bool by_bar = by_bar_[i];
    std::int64_t before = std::numeric_limits<std::int64_t>::min() / 2;  // the last fresh bar
    for (std::int64_t t = from; t < to;) {
      if (by_bar) {
        if (!filled[k]) fill(k);
        t = d.by_bar(kept_at_[k].first, from, t, to, fresh_[i].data(), source);
        by_bar = false;
        continue;
      }
      const std::int64_t f = d.advance(c, t, to);
      if (f >= to) break;
      mark_fresh(fresh_[i].data(), from, f);
      d.restart(f, source);
      t = f + 1;
      by_bar = f - before <= kDenseGap;
      before = f;
    }
    by_bar_[i] = d.took_entered() * kByBar >= to - from;
    // A chunk that went bar by bar without a magnitude below the floor (it
    // moved the peak, or its scale could not tell) may be followed by one
    // that settles at once; one with such magnitudes most likely is not.
    settled_[i] = !d.took_small();
  }
  // The chunk's fresh bars in order, each with the windows it takes afresh,
  // for `next` to hand out one by one.
  events_ = event_ = 0;
  every_until_ = chunk_;
  for (std::size_t word = 0; word < kChunk / 64; ++word) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < count_; ++i) any |= fresh_[i][word];
    for (; any != 0; any &= any - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(any));
      std::uint32_t windows = 0;
      for (std::size_t i = 0; i < count_; ++i) windows |= static_cast<std::uint32_t>((fresh_[i][word] >> bit) & 1u) << i;
      if (!events_at_) events_at_ = std::make_unique_for_overwrite<std::uint32_t[]>(kChunk);
      events_at_[events_++] = static_cast<std::uint32_t>(word * 64 + bit) << kMost | windows;
    }
  }
}

void Stretches::fetch(std::size_t from, std::size_t to) const {
  if (!fetches()) return;
  // To the end of the piece, a chunk ahead.
  const std::size_t first = std::max({decided_, fetched_, from + kChunk});
  const std::size_t last = std::min(bars_, (to + kPiece - 1) / kPiece * kPiece + kChunk);
  fetched_ = std::max(fetched_, last);
  if (first >= last) return;
  // Each series once, where the windows read the same (a lane's windows,
  // or option lanes of one series, side by side, some bars apart).
  for (std::size_t k = 0; k < aheads_; ++k)
    for (std::size_t b = first; b < last; b += 8) __builtin_prefetch(ahead_[k] + b, 0, 3);  // a touch per line
}

unsigned Stretches::every_at(std::size_t t) const {
  unsigned every = 0;
  for (std::size_t i = 0; i < count_; ++i)
    if (decisions_[i].every_bar() && t < nan_at_[i]) every |= 1u << i;
  return every;
}
void Stretches::finish() {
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
bool Stretches::next(Stretch& s) {
  if (at_ >= bars_) {
    if (!finished_) finish();
    return false;
  }
  if (at_ >= decided_) decide();
  if (at_ >= every_until_) {
    // The windows summed afresh at every bar change where one takes in a
    // NaN: the stretch ends before it.
    every_ = every_at(at_);
    every_until_ = decided_;
    for (std::size_t i = 0; i < count_; ++i)
      if ((every_ >> i) & 1u) every_until_ = std::min(every_until_, std::max(nan_at_[i], at_ + 1));
  }
  if (event_ < events_) {
    const std::uint32_t e = events_at_[event_];
    const std::size_t bar = chunk_ + (e >> kMost);
    if (bar < every_until_) {
      s = {at_, bar, every_ | (e & ((1u << kMost) - 1)), every_};
      at_ = bar + 1;
      ++event_;
      return true;
    }
  }
  s = {at_, every_until_, 0, every_};
  at_ = every_until_;
  return true;
}

}  // namespace orvik::indicators::window_watch
