#pragma once
// The watch as its loops drove it before the decision stood apart from them
// (window_watch.hpp); kept while the loops move to window_watch::run and
// lane_walk::watched.
#include "indicators/window_watch.hpp"

namespace orvik::indicators::window_watch {

// The magnitudes of four consecutive bars.
using Quad = numeric::Quad;

// How many groups of four bars a loop takes without the branch on what they
// hold once one held a small value (Tracker::troubled4).
inline constexpr unsigned kDense = 32;

// The lanes of a four-wide comparison as four bits, lane j in bit j.
template <class M>
[[gnu::always_inline]] inline unsigned bits(const M& m) {
#ifdef __AVX__
  // A vector cast, not std::bit_cast: GCC takes the latter through memory.
  return static_cast<unsigned>(__builtin_ia32_movmskpd256(reinterpret_cast<numeric::v4d>(m.v)));
#else
  return static_cast<unsigned>(__builtin_ia32_movmskpd(std::bit_cast<numeric::v2d>(m.p[0])) |
                               (__builtin_ia32_movmskpd(std::bit_cast<numeric::v2d>(m.p[1])) << 2));
#endif
}

struct BlockRange;

// The watch while a loop runs, in registers: bars are counted from the first
// bar of the call (0), the newest large value by the bar that took it in.
// Every member is inlined: one called out of line would take the tracker's
// address, and a loop would then keep it in memory.
class Tracker {
 public:
  // Over windows of `span` values, from a saved watch: bar 0 is the next.
  static Tracker start(const Watch& w, std::uint64_t span) {
    Tracker t;
    t.span_ = static_cast<std::int64_t>(std::max<std::uint64_t>(span, 1));
    t.set_peak(w.peak);
    // An age beyond the window only means the sums are due now.
    t.last_ = -1 - static_cast<std::int64_t>(std::min<std::uint64_t>(w.quiet, span));
    return t;
  }
  // The watch to keep after `bars` bars (0 .. bars - 1) have run.
  Watch stop(std::size_t bars) const {
    return {peak_, static_cast<std::uint64_t>(static_cast<std::int64_t>(bars) - 1 - last_)};
  }

  // Bar t took in a value of magnitude m (NaN where it took in a NaN):
  // whether the sums are to be taken afresh after it.
  [[gnu::always_inline]] bool enter(double m, std::int64_t t) {
    last_ = m < floor_ ? last_ : t;
    if (m > peak_) [[unlikely]] set_peak(ceiling(m));
    return t - last_ >= span_;
  }

  // Bars t .. t + 3 take in values of magnitudes m: true where none of them
  // raises the peak and none leaves its window without a large value, the
  // tracker then past them; false where they must go one at a time through
  // `enter` (the tracker unchanged). For a window of 4 or more, bars that
  // take in small values need no test of their own: the large value before
  // them is still in the window, or one of the four is. The common case,
  // four values neither small nor above the peak, costs two comparisons
  // (a NaN is neither: it counts as large).
  [[gnu::always_inline]] bool plain4(const Quad& m, std::int64_t t) {
    if (odd(m) == 0) [[likely]] {
      passed4(t);
      return true;
    }
    return settle(m, t);
  }
  // plain4 where `odd` has found nothing (lanes of a pair test theirs
  // together, with one branch).
  [[gnu::always_inline]] void passed4(std::int64_t t) { last_ = t + 3; }
  // The four bits of the lanes of m that are small or raise the peak (or
  // NaN): where none is, `plain4` needs nothing more.
  [[gnu::always_inline]] unsigned odd(const Quad& m) const {
#ifdef __AVX__
    return bits(numeric::QuadMask{(m.v < floors_.v) | (m.v > peaks_.v)});
#else
    return bits(m < floors_) | bits(m > peaks_);
#endif
  }
  // The sums were taken afresh after bar t from a window of `span` values
  // whose magnitudes are magnitude(k), k = 0 the oldest: the peak becomes the
  // window's own, the newest large value its newest.
  template <class Magnitude>
  [[gnu::always_inline]] void restart(std::int64_t t, Magnitude&& magnitude) {
    // NaN passed over; not std::max, whose reference keeps m in memory.
    // Four chains of comparisons, which do not wait on each other: the
    // largest is the same whichever chain meets it.
    const auto larger_of = [](double m, double x) __attribute__((always_inline)) { return m < x ? x : m; };
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    std::int64_t k = 0;
    for (; k + 4 <= span_; k += 4) {
      m0 = larger_of(m0, static_cast<double>(magnitude(k)));
      m1 = larger_of(m1, static_cast<double>(magnitude(k + 1)));
      m2 = larger_of(m2, static_cast<double>(magnitude(k + 2)));
      m3 = larger_of(m3, static_cast<double>(magnitude(k + 3)));
    }
    for (; k < span_; ++k) m0 = larger_of(m0, static_cast<double>(magnitude(k)));
    set_peak(ceiling(larger_of(larger_of(m0, m1), larger_of(m2, m3))));
    last_ = t - span_;
    for (std::int64_t k = span_ - 1; k >= 0; --k)
      if (!(magnitude(k) < floor_)) {
        last_ = t - (span_ - 1 - k);
        break;
      }
  }

  double peak() const { return peak_; }
  std::int64_t span() const { return span_; }

  // plain4 where `odd` has found a bit: whether the four bars pass all the
  // same, the tracker then past them.
  [[gnu::always_inline]] bool settle(const Quad& m, std::int64_t t) { return !troubled4(m, t); }

  // For the four bars' large ones as bits, the most bars any of the four
  // lies after the newest large one among them up to it (0 where none is
  // large): a window shorter than that, which only a window shorter than four
  // can be, is left without a large value inside the four.
  static constexpr std::array<std::int64_t, 16> kGaps = [] {
    std::array<std::int64_t, 16> g{};
    for (unsigned large = 0; large < 16; ++large) {
      int newest = -1;
      for (int j = 0; j < 4; ++j) {
        if ((large >> j) & 1u) newest = j;
        if (newest >= 0) g[large] = std::max<std::int64_t>(g[large], j - newest);
      }
    }
    return g;
  }();

  // plain4 without a branch on what the bars hold, for stretches where small
  // values are common (bars without a trade, a series at 0): whether bars t
  // .. t + 3 must go one at a time through `enter` (a window among them
  // holds no large value), else the tracker is past them.
  // The common path has one branch, on check4's answer, and it is rare on
  // any data; only behind it does due4 tell a new peak from a due window.
  [[gnu::always_inline]] bool troubled4(const Quad& m, std::int64_t t) {
    std::int64_t newest;
    if (check4(m, t, newest)) [[unlikely]] {
      if (due4(m, t)) return true;
      newest = raise4(m, t);
    }
    last_ = newest;
    return false;
  }

  // troubled4 without moving the tracker: where the bars pass, `newest` is
  // what `pass` takes the tracker to; where not, `due4` tells bars that must
  // go one at a time from those that only raise the peak (`raise4`, then
  // `pass`).
  // Trackers of several windows ask all theirs before any moves (one window
  // may settle the bars, another not).
  [[gnu::always_inline]] bool check4(const Quad& m, std::int64_t t, std::int64_t& newest) const {
    // One answer without a branch per reason.
    return (bits(m > peaks_) | left4(bits(m < floors_), t, newest)) != 0;
  }
  [[gnu::always_inline]] void pass(std::int64_t newest) { last_ = newest; }
  // check4 and pass for four bars whose small ones (`small`, as bits) were
  // found against this tracker's own floor, none of them above its peak:
  // trackers of one series that share both test the bars once. Whether the
  // bars pass, the tracker then past them; else it is unchanged.
  [[gnu::always_inline]] bool pass_small4(unsigned small, std::int64_t t) {
    std::int64_t newest;
    if (left4(small, t, newest) != 0) return false;
    last_ = newest;
    return true;
  }

  // Four bars check4 did not let pass: whether they must go one at a time
  // through `enter` (a window among them is left without a large value),
  // else they only raise the peak, which `raise4` takes in place. A bar that
  // raises the peak is large itself, and every bar after it has it within
  // the window (four or more values), so only the bars before the first
  // large one can be left without one, which the floor before the four
  // decides. In a window of fewer than four values the higher floor can
  // leave a later bar of the four without a large value, so such a window
  // asks `enter` of each bar, on a copy.
  [[gnu::always_inline]] bool due4(const Quad& m, std::int64_t t) const {
    if (span_ < 4) [[unlikely]] {
      Tracker c = *this;
      return !c.entered4(m, t);
    }
    const auto first = static_cast<std::int64_t>(std::countr_zero((~bits(m < floors_) & 15u) | 16u));
    return t + first - 1 - last_ >= span_;
  }

  // A block of 64 bars (`blocks`), eight at a time: `sweep` gathers their
  // least and largest magnitude, which settle the block where none is small
  // and none raises the peak (`swept`); where some are, `scan` gathers which
  // bars, and `first_trouble` looks for the first the tracker cannot settle.
  static constexpr std::int64_t kBlock = 64;
  // Two chains of comparisons for a tracker that sweeps alone, the even
  // groups' and the odd ones', so that neither waits on the other's; one
  // where several sweep at once, whose chains do not wait on each other (and
  // two each would take more registers than the processor has).
  template <std::size_t Chains>
  struct Sweep {
    static_assert(Chains == 1 || Chains == 2);
    // The least and the largest magnitude (a NaN passed over: it is neither
    // small nor raises the peak).
    std::array<Quad, Chains> low = splats(std::numeric_limits<double>::infinity());
    std::array<Quad, Chains> top = splats(0.0);

   private:
    static std::array<Quad, Chains> splats(double x) {
      std::array<Quad, Chains> a;
      a.fill(Quad::splat(x));
      return a;
    }
  };
  template <std::size_t Chains>
  [[gnu::always_inline]] static void sweep(Sweep<Chains>& s, const Quad& even, const Quad& odd) {
    s.low[0] = numeric::min_or_second(even, s.low[0]);
    s.top[0] = numeric::max_or_second(even, s.top[0]);
    s.low[Chains - 1] = numeric::min_or_second(odd, s.low[Chains - 1]);
    s.top[Chains - 1] = numeric::max_or_second(odd, s.top[Chains - 1]);
  }
  // Whether a block whose magnitudes lie lane by lane within [low, top]
  // holds a small value or one that raises the peak.
  [[gnu::always_inline]] bool outside(const Quad& low, const Quad& top) const {
    const bool small = bits(low < floors_) != 0;
    return small | raises(top);
  }
  // The same for the block swept.
  template <std::size_t Chains>
  [[gnu::always_inline]] bool swept(const Sweep<Chains>& s) const {
    return outside(numeric::min_or_second(s.low[0], s.low[Chains - 1]),
                   numeric::max_or_second(s.top[0], s.top[Chains - 1]));
  }
  // The same for a block whose least and largest magnitude were found
  // beforehand (`BlockRange`).
  [[gnu::always_inline]] bool outside(const BlockRange& r) const;
  // Bit 4 * group + j of `small` (`over`): bar j of the group took in a
  // small value (one that raises the peak), for `first_trouble`. A block
  // scans its small values (`scan`) beside its largest magnitude (`top`),
  // and looks for the bars that raise the peak (`scan_over`) only where
  // that largest does, as few blocks do: a block that holds small values
  // (a series crossing 0, bars without a trade) costs a comparison and a
  // maximum a group, in place of two comparisons and their bits.
  [[gnu::always_inline]] void scan(std::uint64_t& small, Quad& top, const Quad& m, std::size_t group) const {
    small |= std::uint64_t{bits(m < floors_)} << (4 * group);
    top = numeric::max_or_second(m, top);
  }
  [[gnu::always_inline]] bool raises(const Quad& top) const { return bits(top > peaks_) != 0; }
  [[gnu::always_inline]] void scan_over(std::uint64_t& over, const Quad& m, std::size_t group) const {
    over |= std::uint64_t{bits(m > peaks_)} << (4 * group);
  }
  // Of the block of bars t .. t + 63, scanned: the first bar (0 .. 63) that
  // the tracker must take through `enter`, one that raises the peak or whose
  // window is left without a large value; 64 where none is.
  [[gnu::always_inline]] std::int64_t first_trouble(std::uint64_t small, std::uint64_t over, std::int64_t t) const {
    auto at = static_cast<std::int64_t>(std::countr_zero(over));
    // The bars before the block's first large value have only the one
    // before the block in their windows, the first of them left at bar
    // last_ + span_; after it, a stretch of small values as long as the
    // window leaves it at the stretch's last bar.
    if (const std::int64_t lead = std::max<std::int64_t>(last_ + span_ - t, 0); lead < std::countr_zero(~small))
      at = std::min(at, lead);
    if (const std::uint64_t runs = stretches(small); runs != 0)
      at = std::min<std::int64_t>(at, std::countr_zero(runs) + span_ - 1);
    return at;
  }
  // What `pass` takes the tracker to after the block's first `bars` bars
  // (up to its first trouble), their small values in `small`.
  [[gnu::always_inline]] std::int64_t newest(std::uint64_t small, std::int64_t t, std::int64_t bars) const {
    const std::uint64_t large = bars >= kBlock ? ~small : ~small & ((std::uint64_t{1} << bars) - 1);
    return large == 0 ? last_ : t + (kBlock - 1) - std::countl_zero(large);
  }

  // Bars t .. t + 3 that only raise the peak (check4 and due4: the first
  // value after a window of zeros, a spike): as `enter` would leave
  // the tracker after them, without a bar of its own. The peak ends as the
  // largest bar's, whichever bars raised it on the way; the largest is not
  // below its own peak's floor, and the bars after it meet that floor or
  // not, so the newest large value is the last bar not below it, which is
  // returned for `pass`. A window of fewer than four values takes the bars
  // through `enter` (due4).
  [[gnu::always_inline]] std::int64_t raise4(const Quad& m, std::int64_t t) {
    if (span_ < 4) [[unlikely]] {
      entered4(m, t);
      return last_;
    }
    // NaN passed over; lanes by constant index (a loop's index would keep
    // the magnitudes of the calling loop in memory).
    const Quad q = numeric::max_or_second(m, peaks_);
    const double low = q[0] > q[1] ? q[0] : q[1], high = q[2] > q[3] ? q[2] : q[3];
    set_peak(ceiling(low > high ? low : high));
    return t + (31 - std::countl_zero(~bits(m < floors_) & 15u));
  }

 private:
  // Bars t .. t + 3 through `enter`: whether none of them takes the sums
  // afresh (the tracker is then past them; else it is of no more use).
  // Lanes by constant index, as in raise4.
  [[gnu::always_inline]] bool entered4(const Quad& m, std::int64_t t) {
    bool fresh = enter(m[0], t);
    fresh = enter(m[1], t + 1) || fresh;
    fresh = enter(m[2], t + 2) || fresh;
    fresh = enter(m[3], t + 3) || fresh;
    return !fresh;
  }

  // Of bars t .. t + 3 whose small ones are `small`: nonzero where a window
  // among them is left without a large value; `newest` the newest large
  // value after them.
  [[gnu::always_inline]] unsigned left4(unsigned small, std::int64_t t, std::int64_t& newest) const {
    const unsigned large = ~small & 15u;
    // The first large bar (4 where none is): the bars before it have only
    // the large value before the four in their windows.
    const auto first = static_cast<std::int64_t>(std::countr_zero(large | 16u));
    newest = large == 0 ? last_ : t + (31 - std::countl_zero(large));
    return static_cast<unsigned>(t + first - 1 - last_ >= span_) | static_cast<unsigned>(kGaps[large] >= span_);
  }

  [[gnu::always_inline]] void set_peak(double p) {
    peak_ = p;
    floor_ = p / kFactor;
    peaks_ = Quad::splat(peak_);
    floors_ = Quad::splat(floor_);
  }

  // The bits of `bits` that start span_ ones in a row (a window's length of
  // small values): runs of 2, 4, 8 .. ones by halving, then the rest; none
  // for a window longer than the block.
  [[gnu::always_inline]] std::uint64_t stretches(std::uint64_t bits) const {
    if (span_ > kBlock) return 0;
    std::int64_t run = 1;
    for (; 2 * run <= span_; run *= 2) bits &= bits >> run;
    return bits & (bits >> (span_ - run));
  }

  double peak_ = 0.0;
  double floor_ = 0.0;
  Quad peaks_ = Quad::splat(0.0);  // the two, four times over, for plain4
  Quad floors_ = Quad::splat(0.0);
  std::int64_t last_ = 0;
  std::int64_t span_ = 1;
};

// The least and the largest magnitude a block of 64 bars takes in (a NaN
// passed over, as by the sweep), found once for every tracker that takes in
// the same values: the option lanes of one series watch one series, and
// sweeping it once a block for all of them costs a sixteenth of a sweep each.
struct BlockRange {
  double low = std::numeric_limits<double>::infinity();
  double top = 0.0;

  // Where the range cannot settle the block, a tracker scans it (`scan`);
  // what it finds is the same for every tracker of the same peak (its floor
  // follows from the peak), and option lanes of one series mostly share
  // theirs, so the last two scans are kept with the peak they were taken
  // against, for the next tracker to read in place of its own. The lanes'
  // groups take the block one after another on one thread, as they take
  // the range itself.
  struct Scan {
    double peak = -1.0;  // none: a peak is 0, a power of two or infinity
    std::uint64_t small = 0, over = 0;
  };
  mutable std::array<Scan, 2> scans{};
  mutable unsigned kept = 0;

  // Whether a scan against `peak` is kept, its bits then in small and over.
  [[gnu::always_inline]] bool scanned(double peak, std::uint64_t& small, std::uint64_t& over) const {
    for (const Scan& s : scans)
      if (s.peak == peak) {
        small = s.small;
        over = s.over;
        return true;
      }
    return false;
  }
  // A peak kept already keeps its place (its bits are the same).
  void keep(double peak, std::uint64_t small, std::uint64_t over) const {
    if (scans[0].peak == peak || scans[1].peak == peak) return;
    scans[kept] = {peak, small, over};
    kept ^= 1u;
  }

  // Of bars i .. i + 63 (magnitudes(g) -> Quad, bars g .. g + 3), as
  // settle_block's sweep finds them.
  template <class Magnitudes>
  [[gnu::always_inline]] static BlockRange of(std::size_t i, Magnitudes&& magnitudes) {
    Tracker::Sweep<2> s;
#pragma GCC unroll 16
    for (std::size_t g = i; g < i + static_cast<std::size_t>(Tracker::kBlock); g += 8)
      Tracker::sweep(s, magnitudes(g), magnitudes(g + 4));
    const Quad low = numeric::min_or_second(s.low[0], s.low[1]), top = numeric::max_or_second(s.top[0], s.top[1]);
    const auto least = [](double a, double b) { return a < b ? a : b; };
    const auto most = [](double a, double b) { return a > b ? a : b; };
    BlockRange r;
    r.low = least(least(low[0], low[1]), least(low[2], low[3]));
    r.top = most(most(top[0], top[1]), most(top[2], top[3]));
    return r;
  }
};

// Against the four-wide peak and floor the sweep's test reads, so that a loop
// keeps no other copy of them.
inline bool Tracker::outside(const BlockRange& r) const {
  return outside(Quad::splat(r.low), Quad::splat(r.top));
}

// The ranges of a run's blocks, found by the first lane group of the run
// that watches some values and read by every later one that watches the
// same: the option lanes of one series reach their kernels a pair at a time.
// The batch engine holds one for each run (a walk outside one finds its own
// ranges or none); the values are read at the addresses in the key, which
// cannot change while the run lasts.
class SharedRanges {
 public:
  // What the ranges were found from: the kind of walk and its windows, the
  // addresses of the values it reads at the run's first bar, and the run.
  struct Key {
    using At = std::array<const double*, 4>;
    const void* kind = nullptr;
    At at{};
    std::size_t run = 0;
    bool operator==(const Key&) const = default;
  };

  SharedRanges() : outer_(current_) { current_ = this; }
  ~SharedRanges() { current_ = outer_; }
  SharedRanges(const SharedRanges&) = delete;
  SharedRanges& operator=(const SharedRanges&) = delete;

  // The innermost one this thread holds, or null.
  static SharedRanges* current() { return current_; }

  // The ranges found for `key`, or null.
  const std::vector<BlockRange>* find(const Key& key) const {
    for (const Entry& e : entries_)
      if (e.key == key) return &e.ranges;
    return nullptr;
  }
  const std::vector<BlockRange>& keep(const Key& key, std::vector<BlockRange>&& ranges) {
    entries_.push_back({key, std::move(ranges)});
    return entries_.back().ranges;
  }

 private:
  struct Entry {
    Key key;
    std::vector<BlockRange> ranges;
  };
  std::vector<Entry> entries_;
  SharedRanges* outer_;
  static inline thread_local SharedRanges* current_ = nullptr;
};

// Magnitudes that cost more to form again than to keep (a range or a flow
// formed of several prices and a volume, where a magnitude is otherwise a
// value's absolute): `blocks` keeps those a block's scan formed, for its
// groups after the block's first trouble, in place of forming them again
// (`dear(magnitudes)` where a loop passes them). Kept, a plain magnitude of
// one load would cost more: the block's scan stores every group.
template <class F>
struct Dear : F {
  using F::operator();
};
template <class F>
[[gnu::always_inline]] inline Dear<std::remove_cvref_t<F>> dear(F&& f) {
  return {std::forward<F>(f)};
}
template <class F>
inline constexpr bool kDear = false;
template <class F>
inline constexpr bool kDear<Dear<F>> = true;

// For settle_block's callers that know no block's range: every block swept.
struct Sweeping {
  const BlockRange* operator()(std::size_t, std::size_t) const { return nullptr; }
};

// What trackers make of a block of 64 bars (`settle_block`): the first bar
// (0 .. 64) one of them cannot settle, each one's small values as bits
// (`newest`), whether any was small, whether the sweep alone settled the
// block (each tracker then past its last bar), and whether the block's
// magnitudes were scanned into the caller's `keep`.
template <std::size_t K>
struct Settled {
  std::int64_t at = Tracker::kBlock;
  std::array<std::uint64_t, K> small{};
  bool any = false;
  bool swept = false;
  bool kept = false;
};

// The block of bars i .. i + 63 for trackers w (magnitudes(i) ->
// std::array<Quad, K>, what bars i .. i + 3 take into each tracker's sums),
// of which only the first `bars` count (the magnitudes of the rest may be
// anything). One test of their least and largest magnitude (`sweep`) first
// where `sweep_first`, and where it settles nothing, a scan of which bars
// are small; a series whose blocks hold small values (bars without a trade,
// a series crossing 0) is better scanned at once.
// The trackers are tracker(k), k < K (a loop's trackers need not lie side
// by side, nor be copied for this); they count bar i as `origin + i`. Where
// ranges(i, k) gives the block's `BlockRange` for tracker k, found beforehand,
// it stands for the sweep, scanning or not (null: none is known, every
// tracker sweeps), and a scan it keeps from a tracker of the same peak
// stands for the scan. Where `keep` is given (16 groups of four bars), a
// scan leaves the magnitudes it asked there, group by group: a block that
// holds a new peak is scanned for it from them, and the caller's groups
// after the block's first trouble may read them, in place of asking each
// bar's magnitude two or three times (where a magnitude is formed of
// several prices, as a range's or a flow's, that cost more than the loop).
template <std::size_t K, class TrackerOf, class Magnitudes, class Ranges = Sweeping>
[[gnu::always_inline]] inline Settled<K> settle_block(TrackerOf&& tracker, std::size_t i, Magnitudes&& magnitudes,
                                                      bool sweep_first, std::int64_t bars = Tracker::kBlock,
                                                      std::int64_t origin = 0, Ranges&& ranges = {},
                                                      std::array<Quad, K>* keep = nullptr) {
  constexpr auto kBlock = static_cast<std::size_t>(Tracker::kBlock);
  Settled<K> out;
  std::array<std::uint64_t, K> over{};
  // Where the block's range is known it costs nothing to ask, scanning or not.
  const bool known = bars == Tracker::kBlock && ranges(i, 0) != nullptr;
  bool scanned = false;
  if (known) {
    bool outside = false;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) outside = outside | tracker(k).outside(*ranges(i, k));
    if (!outside) [[likely]] {
      out.swept = true;
      return out;
    }
    scanned = true;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k)
      scanned = scanned && ranges(i, k)->scanned(tracker(k).peak(), out.small[k], over[k]);
  } else if (sweep_first && bars == Tracker::kBlock) {
    std::array<Tracker::Sweep<K == 1 ? 2 : 1>, K> sweeps{};
#pragma GCC unroll 16
    for (std::size_t g = i; g < i + kBlock; g += 8) {
      const std::array<Quad, K> even = magnitudes(g), odd = magnitudes(g + 4);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < K; ++k) Tracker::sweep(sweeps[k], even[k], odd[k]);
    }
    bool troubled = false;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) troubled = troubled | tracker(k).swept(sweeps[k]);
    if (!troubled) [[likely]] {
      out.swept = true;
      return out;
    }
  }
  if (!scanned) {
    out.small = {};
    over = {};
    std::array<Quad, K> tops;
    tops.fill(Quad::splat(0.0));
#pragma GCC unroll 16
    for (std::size_t g = i; g < i + kBlock; g += 4) {
      const std::array<Quad, K> m = magnitudes(g);
      if (keep != nullptr) keep[(g - i) / 4] = m;
#pragma GCC unroll 16
      for (std::size_t k = 0; k < K; ++k) tracker(k).scan(out.small[k], tops[k], m[k], (g - i) / 4);
    }
    out.kept = keep != nullptr;
    bool raised = false;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) raised = raised | tracker(k).raises(tops[k]);
    if (raised) [[unlikely]] {
#pragma GCC unroll 16
      for (std::size_t g = i; g < i + kBlock; g += 4) {
        const std::array<Quad, K> m = keep != nullptr ? keep[(g - i) / 4] : magnitudes(g);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k) tracker(k).scan_over(over[k], m[k], (g - i) / 4);
      }
    }
    if (known) {
#pragma GCC unroll 16
      for (std::size_t k = 0; k < K; ++k) ranges(i, k)->keep(tracker(k).peak(), out.small[k], over[k]);
    }
  }
  const std::uint64_t counted = bars >= Tracker::kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << bars) - 1;
  out.at = bars;
#pragma GCC unroll 16
  for (std::size_t k = 0; k < K; ++k) {
    // A bar beyond those counted, neither small nor over, cannot move the
    // first trouble before them.
    out.small[k] &= counted;
    out.at = std::min(out.at, tracker(k).first_trouble(out.small[k], over[k] & counted,
                                                       origin + static_cast<std::int64_t>(i)));
    out.any = out.any | (out.small[k] != 0);
  }
  return out;
}

// The trackers past the block's first `bars` bars, which settle_block
// settled (bar i counted `origin + i`).
template <std::size_t K, class TrackerOf>
[[gnu::always_inline]] inline void pass_block(TrackerOf&& tracker, const Settled<K>& b, std::size_t i,
                                              std::int64_t bars, std::int64_t origin = 0) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < K; ++k) {
    Tracker& w = tracker(k);
    w.pass(w.newest(b.small[k], origin + static_cast<std::int64_t>(i), bars));
  }
}

// Bars [0, n) of a loop with trackers w, as far as they go four at a time
// (the first bar left is returned): 64 at a time where the trackers settle
// them (settle_block), else four at a time.
//   magnitudes(i) -> std::array<Quad, K>: what bars i .. i + 3 take into
//     each tracker's sums;
//   plain(i): bars i .. i + 3 as the loop runs them, testing nothing (the
//     trackers are past them);
//   group(i, m): bars i .. i + 3, the trackers to settle them four at a
//     time, m = magnitudes(i): asked for the group, or for `Dear`
//     magnitudes kept from the block's scan (which asked no bar of the
//     group's slot since);
// the trackers count bar i as `origin + i`; ranges(i, k) as settle_block's.
// The bars before the first that a tracker cannot settle run as ever, the
// rest of the block four at a time: a block scanned again from there would
// cost more, where such bars come close together, than the groups.
template <std::size_t K, class Magnitudes, class Plain, class Group, class Ranges = Sweeping>
[[gnu::always_inline]] inline std::size_t blocks(std::array<Tracker, K>& w, std::size_t n, Magnitudes&& magnitudes,
                                                 Plain&& plain, Group&& group, std::int64_t origin = 0,
                                                 Ranges&& ranges = {}) {
  constexpr auto kBlock = static_cast<std::size_t>(Tracker::kBlock);
  constexpr bool kKeep = kDear<std::remove_cvref_t<Magnitudes>>;
  bool scanning = false;
  std::array<std::array<Quad, K>, kKeep ? kBlock / 4 : 0> kept;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    const auto tracker = [&](std::size_t k) __attribute__((always_inline)) -> Tracker& { return w[k]; };
    const Settled<K> b = settle_block<K>(tracker, i, magnitudes, !scanning, Tracker::kBlock, origin, ranges,
                                         kKeep ? kept.data() : nullptr);
    if (b.swept) [[likely]] {
      // The common case with nothing left to find out: the loop as ever.
#pragma GCC unroll 16
      for (std::size_t k = 0; k < K; ++k) w[k].pass(origin + static_cast<std::int64_t>(i + kBlock - 1));
      for (std::size_t g = i; g < i + kBlock; g += 4) plain(g);
      continue;
    }
    scanning = b.any;
    const std::size_t clear = static_cast<std::size_t>(b.at) / 4 * 4;
    if (clear != 0) {
      pass_block<K>(tracker, b, i, static_cast<std::int64_t>(clear), origin);
      for (std::size_t g = i; g < i + clear; g += 4) plain(g);
    }
    for (std::size_t g = i + clear; g < i + kBlock; g += 4) {
      if constexpr (kKeep) group(g, b.kept ? kept[(g - i) / 4] : magnitudes(g));
      else group(g, magnitudes(g));
    }
  }
  for (; i + 4 <= n; i += 4) group(i, magnitudes(i));
  return i;
}

// The watch of a loop of its own (a ring, a pair of lanes): `walk` takes its
// bars 64 at a time, and the rest of a block four at a time with one branch
// on what the bars hold while they hold no small value, then kDense groups
// of troubled4, without one. troubled(w, m, t) takes bars
// t .. t + 3 into trackers w[g] (what they take in: m[g]) and returns the
// bits of the trackers that must take them one at a time through `enter`
// (one of the bars takes its sums afresh), unchanged; the others are past
// them.
class Groups {
 public:
  template <std::size_t G>
  [[gnu::always_inline]] unsigned troubled(std::array<Tracker, G>& w, const std::array<Quad, G>& m, std::int64_t t) {
    if (dense_ == 0) {
      unsigned odd = 0;
      for (std::size_t g = 0; g < G; ++g) odd |= w[g].odd(m[g]);
      if (odd == 0) [[likely]] {
        for (std::size_t g = 0; g < G; ++g) w[g].passed4(t);
        return 0;
      }
      dense_ = kDense;
    }
    --dense_;
    unsigned out = 0;
    for (std::size_t g = 0; g < G; ++g)
      out |= static_cast<unsigned>(w[g].troubled4(m[g], t)) << g;
    return out;
  }
  // Bars [0, n) of a loop with one tracker per lane, 64 at a time where the
  // trackers settle them (`blocks`), else four at a time:
  //   magnitudes(i) -> std::array<Quad, G>: what each lane's bars i .. i + 3
  //     take in;
  //   plain(i): bars i .. i + 3 as they always run;
  //   careful(from, to, asks): bars from .. to - 1, the lanes in `asks`
  //     asking their trackers (`enter`) bar by bar;
  // the trackers count bar i as `origin + i`. Every bar runs once, in order,
  // and plain(i) only after magnitudes(i) was asked with no bars of the same
  // slot of the block (i / 4 % 16) asked since: a loop may keep what its
  // magnitudes formed of the bars (a flow, a typical price) for plain to
  // read, as `walk`'s loops may.
  template <std::size_t G, class Magnitudes, class Plain, class Careful>
  [[gnu::always_inline]] void walk(std::array<Tracker, G>& w, std::size_t n, Magnitudes&& magnitudes, Plain&& plain,
                                   Careful&& careful, std::int64_t origin = 0) {
    const std::size_t t = blocks(
        w, n, magnitudes, plain,
        [&](std::size_t i, const std::array<Quad, G>& m) __attribute__((always_inline)) {
          const auto t = origin + static_cast<std::int64_t>(i);
          unsigned asks;
          if constexpr (G == 1) asks = troubled(w[0], m[0], t) ? 1u : 0u;
          else asks = troubled(w, m, t);
          if (asks != 0) [[unlikely]]
            careful(i, i + 4, asks);
          else
            plain(i);
        },
        origin);
    if (t < n) careful(t, n, (1u << G) - 1);
  }

  // One tracker, in place (through an array of one it would go to memory).
  [[gnu::always_inline]] bool troubled(Tracker& w, const Quad& m, std::int64_t t) {
    if (dense_ == 0) {
      if (w.odd(m) == 0) [[likely]] {
        w.passed4(t);
        return false;
      }
      dense_ = kDense;
    }
    --dense_;
    return w.troubled4(m, t);
  }

 private:
  unsigned dense_ = 0;
};

// Bars [0, n) of a one-series loop that carries its sums in `s`, with one
// tracker per window its sums slide over (`trackers`), four bars at a time
// where every tracker settles them:
//   magnitudes(i) -> std::array<Quad, W>: what bars i .. i + 3 take into each
//     window's sums;
//   magnitude(i) -> std::array<double, W>: what bar i takes in, for any i
//     from 1 - span on (a tracker restarts from its window's values);
//   plain(s, i) -> s: bars i .. i + 3 as the loop runs them, testing nothing;
//   careful(s, i, fresh) -> s: bar i alone, the sums of window w taken afresh
//     from the window after it where bit w of `fresh` is set.
// Bars run as in Groups::walk: once, in order, plain(s, i) only after
// magnitudes(i). The sums go in and out by value, and `careful`, which the
// compiler may leave out of line, should capture by value: a loop whose sums
// or factors are reachable through a reference keeps them in memory, every
// store of an output possibly aliasing them.
namespace detail {

// Bars [from, to) that the loop's trackers could not settle, one at a time
// through one(s, w, i) and out of line, the sums and the trackers in and out
// by value: the loop keeps them in registers, and one call for the four
// bars of a group is all it sees of them (a call per bar would save and
// restore every vector the loop holds around each).
template <class S, std::size_t W, class One>
[[gnu::noinline, gnu::flatten]] std::pair<S, std::array<Tracker, W>> aside(const One& one, S s,
                                                                           std::array<Tracker, W> w,
                                                                           std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) s = one(s, w, i);
  return {s, w};
}

}  // namespace detail

template <class S, std::size_t W, class Magnitudes, class Magnitude, class Plain, class Careful>
[[gnu::always_inline]] inline S walk(S s, std::array<Tracker, W>& trackers, std::size_t n, Magnitudes&& magnitudes,
                                     Magnitude&& magnitude, Plain&& plain, Careful&& careful) {
  std::array<Tracker, W> w = trackers;
  const auto one = [&](S sums, std::array<Tracker, W>& tr, std::size_t i) {
    const auto t = static_cast<std::int64_t>(i);
    const std::array<double, W> m = magnitude(t);
    unsigned fresh = 0;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W; ++k) fresh |= static_cast<unsigned>(tr[k].enter(m[k], t)) << k;
    sums = careful(sums, i, fresh);
    if (fresh == 0) [[likely]]
      return sums;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W; ++k)
      if ((fresh >> k) & 1u)
        tr[k].restart(t, [&](std::int64_t j) { return magnitude(t - (tr[k].span() - 1) + j)[k]; });
    return sums;
  };
  const auto ones = [&](S sums, std::size_t from, std::size_t to) __attribute__((always_inline)) {
    std::tie(sums, w) = detail::aside(one, sums, w, from, to);
    return sums;
  };
  // Four bars that the trackers must settle one group at a time: every
  // tracker settles them or they go to `one`, which asks each again (none
  // moves unless all settle them).
  const auto group = [&](S sums, std::size_t i, const std::array<Quad, W>& m) __attribute__((always_inline)) {
    const auto t = static_cast<std::int64_t>(i);
    std::array<std::int64_t, W> newest;
    unsigned asks = 0;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W; ++k) asks |= static_cast<unsigned>(w[k].check4(m[k], t, newest[k])) << k;
    if (asks == 0) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < W; ++k) w[k].pass(newest[k]);
      return plain(sums, i);
    }
    // Where no window is left without a large value among the four, they
    // only raise peaks, and run as ever.
    bool due = false;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W; ++k) due = (((asks >> k) & 1u) != 0 && w[k].due4(m[k], t)) || due;
    if (!due) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < W; ++k) w[k].pass((asks >> k) & 1u ? w[k].raise4(m[k], t) : newest[k]);
      return plain(sums, i);
    }
    return ones(sums, i, i + 4);
  };
  std::size_t i = blocks(
      w, n, magnitudes, [&](std::size_t g) __attribute__((always_inline)) { s = plain(s, g); },
      [&](std::size_t g, const std::array<Quad, W>& m) __attribute__((always_inline)) { s = group(s, g, m); });
  if (i < n) s = ones(s, i, n);
  trackers = w;
  return s;
}

// The same with one tracker: magnitudes(i) -> Quad, magnitude(i) -> double,
// careful(s, i, fresh) with `fresh` a bool.
template <class S, class Magnitudes, class Magnitude, class Plain, class Careful>
[[gnu::always_inline]] inline S walk(S s, Tracker& tracker, std::size_t n, Magnitudes&& magnitudes,
                                     Magnitude&& magnitude, Plain&& plain, Careful&& careful) {
  std::array<Tracker, 1> w{tracker};
  const auto as_array = [&](std::size_t i) __attribute__((always_inline)) {
    return std::array<Quad, 1>{magnitudes(i)};
  };
  using AsArray = std::conditional_t<kDear<std::remove_cvref_t<Magnitudes>>, Dear<decltype(as_array)>,
                                     decltype(as_array)>;
  s = walk(
      s, w, n, AsArray{as_array},
      [&](std::int64_t i) __attribute__((always_inline)) { return std::array<double, 1>{magnitude(i)}; }, plain,
      [&](S sums, std::size_t i, unsigned fresh) __attribute__((always_inline)) {
        return careful(sums, i, fresh != 0);
      });
  tracker = w[0];
  return s;
}

}  // namespace orvik::indicators::window_watch
