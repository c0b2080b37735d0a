#include "indicators/window_watch.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fault.hpp"

namespace orvik::indicators::window_watch {

namespace {

constexpr std::int64_t kBlock = 64;

using numeric::Quad;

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

}  // namespace

// The least and largest absolute of n values and whether a NaN is among
// them: four chains each of the least, the largest (both passing a NaN over)
// and a sum of the absolutes, which is NaN only where a NaN is among them.
Range Range::of(const double* m, std::size_t n) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Named, not arrays: the compiler keeps an array of vectors in memory.
  Quad low0 = Quad::splat(kInf), low1 = low0, low2 = low0, low3 = low0;
  Quad top0 = Quad::splat(0.0), top1 = top0, top2 = top0, top3 = top0;
  Quad sum0 = top0, sum1 = top0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const Quad a = numeric::abs(Quad::load(m + i)), b = numeric::abs(Quad::load(m + i + 4));
    const Quad c = numeric::abs(Quad::load(m + i + 8)), d = numeric::abs(Quad::load(m + i + 12));
    low0 = numeric::min_or_second(a, low0);
    low1 = numeric::min_or_second(b, low1);
    low2 = numeric::min_or_second(c, low2);
    low3 = numeric::min_or_second(d, low3);
    top0 = numeric::max_or_second(a, top0);
    top1 = numeric::max_or_second(b, top1);
    top2 = numeric::max_or_second(c, top2);
    top3 = numeric::max_or_second(d, top3);
    sum0 = sum0 + (a + b);
    sum1 = sum1 + (c + d);
  }
  const Quad least = numeric::min_or_second(numeric::min_or_second(low0, low1), numeric::min_or_second(low2, low3));
  const Quad most = numeric::max_or_second(numeric::max_or_second(top0, top1), numeric::max_or_second(top2, top3));
  const Quad sum = sum0 + sum1;
  Range r;
  r.low = std::min(std::min(least[0], least[1]), std::min(least[2], least[3]));
  r.top = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
  r.nan = (~four_bits(sum == sum) & 15u) != 0;
  for (; i < n; ++i) {
    const double v = std::fabs(m[i]);
    r.low = v < r.low ? v : r.low;
    r.top = v > r.top ? v : r.top;
    r.nan = r.nan || v != v;
  }
  return r;
}

namespace {

// Of the absolutes of the n <= 64 values at m, as bits (bar j in bit j):
// those below `low` (`small`) and those not at most `top` (`over`: above
// it, or NaN).
void scan(const double* m, std::int64_t n, double low, double top, std::uint64_t& small, std::uint64_t& over) {
  const Quad lows = Quad::splat(low), tops = Quad::splat(top);
  small = 0;
  over = 0;
  std::int64_t g = 0;
  for (; g + 4 <= n; g += 4) {
    const Quad q = numeric::abs(Quad::load(m + g));
    small |= std::uint64_t{four_bits(q < lows)} << g;
    over |= std::uint64_t{~four_bits(q <= tops) & 15u} << g;
  }
  for (; g < n; ++g) {
    const double a = std::fabs(m[g]);
    small |= std::uint64_t{a < low} << g;
    over |= std::uint64_t{!(a <= top)} << g;
  }
}

// The larger of a running largest magnitude and m, a NaN passed over.
double larger_of(double top, double m) { return top < m ? m : top; }

}  // namespace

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

// One bar of magnitude m, by the rule itself.
bool Decision::enter(double m, std::int64_t t) {
  if (m != m) {
    take_nan(t);
    return false;
  }
  last_ = m < floor_ ? last_ : t;
  if (m > peak_) set_peak(ceiling(m));
  return t - last_ >= span_;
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

bool Decision::settle(const Range& r, std::int64_t end) {
  if (r.nan || r.low < floor_ || r.top > peak_) return false;
  last_ = end - 1;
  return true;
}

std::int64_t Decision::advance(const double* m, std::int64_t t, const std::int64_t end) {
  const std::int64_t origin = t;
  bool settling = true;
  while (t < end) {
    if (peak_ != peak_) {  // a NaN was taken in: every bar counts as large
      last_ = end - 1;
      return end;
    }
    // Blocks on the run's grid: after a bar that took its sums afresh, the
    // rest of its block is scanned, not a block's range found again.
    const std::int64_t n = std::min(kBlock - t % kBlock, end - t);
    const double* b = m + (t - origin);
    // A block's range settles it where the blocks before it settled: where
    // one did not, the next is looked at bar by bar at once.
    if (n == kBlock && settling) {
      if (settle(Range::of(b, kBlock), t + kBlock)) {
        t += kBlock;
        continue;
      }
      settling = false;
    }
    std::uint64_t small, over;
    scan(b, n, floor_, peak_, small, over);
    const std::int64_t at = (small | over) == 0 ? kBlock : first_trouble(small, over, t);
    if (at >= n) {
      last_ = newest(small, t, n);
      t += n;
      continue;
    }
    if (at > 0) last_ = newest(small, t, at);
    // The bar itself by the rule; the masks after it are taken again, its
    // peak may have moved.
    if (enter(std::fabs(b[at]), t + at)) return t + at;
    t += at + 1;
  }
  return end;
}

void Decision::restart(std::int64_t t, const Source& source) {
  constexpr std::int64_t kPiece = 256;
  double piece[kPiece];
  // Bars [from, to) of the window's magnitudes (at most kPiece of them).
  const auto read = [&](std::int64_t from, std::int64_t to) {
    if (source.values != nullptr) return source.values + from;
    source.fill(source.context, from, to, piece);
    return static_cast<const double*>(piece);
  };
  const std::int64_t first = t - span_ + 1;
  double top = 0.0;
  bool nan = false;
  for (std::int64_t from = first; from <= t; from += kPiece) {
    const std::int64_t to = std::min(from + kPiece, t + 1);
    const double* m = read(from, to);
    for (std::int64_t k = 0; k < to - from; ++k) {
      top = larger_of(top, std::fabs(m[k]));
      nan = nan || m[k] != m[k];
    }
  }
  if (nan) {  // only a seed's window can hold one: a window with a NaN is never left
    take_nan(t);
    return;
  }
  set_peak(ceiling(top));
  // The newest value not below the new floor, from the newest back.
  last_ = t - span_;
  for (std::int64_t to = t + 1; to > first; to -= kPiece) {
    const std::int64_t from = std::max(first, to - kPiece);
    const double* m = read(from, to);
    for (std::int64_t k = to - from - 1; k >= 0; --k)
      if (!(std::fabs(m[k]) < floor_)) {
        last_ = from + k;
        return;
      }
  }
}

Ranges::Ranges(const double* values, std::size_t bars) : values_(values), bars_(bars) {}

const Range& Ranges::at(std::size_t chunk) {
  while (ranges_.size() <= chunk) {
    const std::size_t from = ranges_.size() * Stretches::kChunk;
    ranges_.push_back(Range::of(values_ + from, std::min(Stretches::kChunk, bars_ - from)));
  }
  return ranges_[chunk];
}

Watch seeded(std::uint64_t span, const Source& source) {
  if (span == 0) return {0.0, 0};  // no window: nothing taken in
  Decision d({0.0, 0}, span);
  d.restart(0, source);
  return d.stop(1);
}

void Stretches::add(const Watch& w, std::uint64_t span, const Source& source, Ranges* ranges) {
  ORVIK_ASSERT(count_ < kMost, "more windows than a loop's decisions hold");
  ORVIK_ASSERT(at_ == 0, "a window added after the run began");
  ORVIK_ASSERT(ranges == nullptr || source.values == ranges->values(), "shared ranges of other values");
  decisions_[count_] = Decision(w, span);
  sources_[count_] = source;
  ranges_[count_] = ranges;
  if (decisions_[count_].every_bar() && decisions_[count_].nan()) nan_at_[count_] = 0;
  ++count_;
}

unsigned Stretches::every_at(std::size_t t) const {
  unsigned every = 0;
  for (std::size_t i = 0; i < count_; ++i)
    if (decisions_[i].every_bar() && t < nan_at_[i]) every |= 1u << i;
  return every;
}

// The next kChunk bars (or the rest of the run): every window's fresh bars
// among them as bits, and where a window summed afresh at every bar takes
// in a NaN.
void Stretches::decide() {
  chunk_ = decided_;
  decided_ = std::min(bars_, chunk_ + kChunk);
  const auto from = static_cast<std::int64_t>(chunk_), to = static_cast<std::int64_t>(decided_);
  const std::size_t length = std::min(bars_, kChunk);
  std::array<const double*, kMost> chunk_m{};
  std::array<Range, kMost> ranges;
  for (std::size_t i = 0; i < count_; ++i) {
    auto& bits = fresh_[i];
    bits.fill(0);
    Decision& d = decisions_[i];
    if (d.nan()) continue;  // never afresh again
    const double* m;
    if (sources_[i].values != nullptr) {
      m = sources_[i].values + from;
    } else {
      // A window that reads what an earlier one read takes its magnitudes.
      std::size_t same = i;
      for (std::size_t j = 0; j < i && same == i; ++j)
        if (sources_[i].key != nullptr && sources_[j].key == sources_[i].key && sources_[j].fill == sources_[i].fill &&
            !decisions_[j].nan())
          same = j;
      if (magnitudes_.empty()) magnitudes_.resize(count_ * length);
      double* const kept = magnitudes_.data() + same * length;
      if (same == i) sources_[i].fill(sources_[i].context, from, to, kept);
      m = kept;
    }
    if (d.every_bar()) {
      if (!Range::of(m, static_cast<std::size_t>(to - from)).nan) continue;
      for (std::int64_t t = from; t < to; ++t)
        if (m[t - from] != m[t - from]) {
          d.take_nan(t);
          nan_at_[i] = static_cast<std::size_t>(t);
          break;
        }
      continue;
    }
    // The chunk at once where it can; its range found once for the windows
    // that read the same values.
    Range range;
    std::size_t same = i;
    for (std::size_t j = 0; j < i && same == i; ++j)
      if (m == chunk_m[j]) same = j;
    if (same != i) range = ranges[same];
    else if (ranges_[i] != nullptr) range = ranges_[i]->at(chunk_ / kChunk);
    else range = Range::of(m, static_cast<std::size_t>(to - from));
    ranges[i] = range;
    chunk_m[i] = m;
    if (d.settle(range, to)) continue;
    for (std::int64_t t = from; t < to;) {
      const std::int64_t f = d.advance(m + (t - from), t, to);
      if (f >= to) break;
      bits[(f - from) / 64] |= std::uint64_t{1} << ((f - from) % 64);
      d.restart(f, sources_[i]);
      t = f + 1;
    }
  }
  // The next chunk's values on their way into the cache while the loop runs
  // this one: the decision is the first to read them, and a chunk is a page,
  // where the processor's own prefetch stops.
  const std::size_t ahead = std::min(bars_, decided_ + kChunk);
  for (std::size_t i = 0; i < count_; ++i)
    if (const double* v = sources_[i].values; v != nullptr && (i == 0 || v != sources_[i - 1].values))
      for (std::size_t b = decided_; b < ahead; b += 8) __builtin_prefetch(v + b, 0, 3);
}

// A window summed afresh at every bar keeps the watch of its last window, or
// of its NaN.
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
  const unsigned every = every_at(at_);
  // The stretch ends before a bar from which a window's `every` changes.
  std::size_t end = decided_;
  for (std::size_t i = 0; i < count_; ++i)
    if (((every >> i) & 1u) && nan_at_[i] < end) end = std::max(nan_at_[i], at_ + 1);
  const std::size_t from = at_ - chunk_, length = end - chunk_;
  for (std::size_t b = from; b < length;) {
    const std::size_t word = b / 64;
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < count_; ++i) any |= fresh_[i][word];
    any &= ~std::uint64_t{0} << (b % 64);
    if (any == 0) {
      b = (word + 1) * 64;
      continue;
    }
    const std::size_t bar = word * 64 + static_cast<std::size_t>(std::countr_zero(any));
    if (bar >= length) break;
    unsigned fresh = every;
    for (std::size_t i = 0; i < count_; ++i) fresh |= static_cast<unsigned>((fresh_[i][word] >> (bar % 64)) & 1u) << i;
    s = {at_, chunk_ + bar, fresh, every};
    at_ = chunk_ + bar + 1;
    return true;
  }
  s = {at_, end, 0, every};
  at_ = end;
  return true;
}

}  // namespace orvik::indicators::window_watch
