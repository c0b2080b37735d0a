#include "indicators/rolling_extreme_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::rolling_extreme {

using numeric::Lanes;

namespace {

// w[from, to) by single values in the side's direction; from < to.
template <class Side>
Found run(std::span<const double> w, std::size_t from, std::size_t to) {
  if constexpr (Side::kScansForward) {
    double e = w[from];
    std::size_t q = from;
    for (std::size_t j = from + 1; j < to; ++j) {
      if (Side::at_least(w[j], e)) {
        e = w[j];
        q = j;
      }
    }
    return {q, e};
  } else {
    std::size_t q = to - 1;
    double e = w[q];
    for (std::size_t j = q; j-- > from;) {
      if (Side::beyond(w[j], e)) {
        e = w[j];
        q = j;
      }
    }
    return {q, e};
  }
}

inline bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The newer of two values' extreme, the newer winning a tie: one maximum or
// minimum instruction, with the older value first.
template <class Side>
inline double newest(double older, double newer) {
  return Side::beyond(older, newer) ? older : newer;
}

// The first NaN of x at or after `from`, or x.size().
std::size_t next_nan(std::span<const double> x, std::size_t from) {
  return static_cast<std::size_t>(missing_bars::next_nan(x.data(), static_cast<std::ptrdiff_t>(from),
                                                         static_cast<std::ptrdiff_t>(x.size())));
}

// A run of blocks: the `count` windows of span p ending at x[end],
// x[end + 1], ..., their newest extremes into out and, when Aged, their ages
// into `ages`. The ends are cut into blocks of p: a window is the suffix of
// the values before its block and the prefix of its block up to its end,
// the prefix winning ties as the newer. `suffix` holds the suffixes of the
// values before the current block (p + 1 each, [p] none, which every number
// beats: a window that is one whole block), `next` takes the current
// block's, computed backward beside the prefix as a second chain.
//
// Each position follows whether its extreme moved, read from the result's
// bits (an extreme moves only to a value strictly beyond it, so a different
// one; the maximum or minimum instruction returns one operand's bits):
// asking the comparison again would turn the selection into a branch, and
// the data decides it, which no predictor guesses.
template <class Side, bool Aged>
struct Stream {
  const double* x;
  std::size_t p;
  std::size_t end;
  std::size_t count;
  double* out;
  std::uint64_t* ages;
  double* suffix;
  double* next;
  std::size_t* suffix_at;
  std::size_t* next_at;

  struct Chains {
    double prefix = Side::kNone;
    double s = Side::kNone;
    std::size_t prefix_at = 0;
    std::size_t s_at = 0;
  };

  void start() {
    Chains c;
    for (std::size_t m = p - 1; m >= 1; --m) backward(c, end - p + m, m, suffix, suffix_at);
  }
  // A later block needs this one's suffixes.
  bool full() const { return count > p; }
  // The window ending at x[end + i]: the prefix forward.
  void forward(Chains& c, std::size_t i) const {
    const std::size_t j = end + i;
    c.prefix = newest<Side>(c.prefix, x[j]);
    const double e = newest<Side>(suffix[i + 1], c.prefix);
    out[i] = e;
    if constexpr (Aged) {
      c.prefix_at = same(c.prefix, x[j]) ? j : c.prefix_at;  // the newer wins a tie
      const std::size_t older_at = suffix_at[i + 1];  // read either way: a conditional read would branch
      ages[i] = j - (same(e, c.prefix) ? c.prefix_at : older_at);
    }
  }
  // The suffix from x[j] into slot m.
  void backward(Chains& c, std::size_t j, std::size_t m, double* to, std::size_t* to_at) const {
    const double f = newest<Side>(x[j], c.s);
    if constexpr (Aged) {
      c.s_at = same(f, c.s) ? c.s_at : j;
      to_at[m] = c.s_at;
    }
    c.s = f;
    to[m] = f;
  }
  // Step i of a full block.
  void step(Chains& c, std::size_t i) const {
    forward(c, i);
    const std::size_t m = p - 1 - i;
    backward(c, end + m, m, next, next_at);
  }
  void next_block() {
    std::swap(suffix, next);
    if constexpr (Aged) {
      std::swap(suffix_at, next_at);
      ages += p;
    }
    end += p;
    count -= p;
    out += p;
  }
  void finish() {
    for (; full(); next_block()) {
      Chains c;
      for (std::size_t i = 0; i < p; ++i) step(c, i);
    }
    Chains c;
    for (std::size_t i = 0; i < count; ++i) forward(c, i);
  }
};

#ifdef __AVX__
// Windows of at most this span take their extremes by doubling spans, where
// a register holds four values: as pairs the passes cost about what the
// blocks' chains do.
constexpr std::size_t kDoublingUpTo = 32;

// The `count` windows of span p <= kDoublingUpTo ending at x[end],
// x[end + 1], ..., their newest extremes into out, by doubling spans: the
// extremes of spans of 2, 4, ..., K values (K the largest power of two up
// to p), each from two adjacent spans of half its length, then each
// window's from the span of K at its start and the span of K at its end.
// Every step takes the older span first and lets the newer win ties, so on
// a clean stretch it finds the value the blocks find, the newest of those
// tied for the extreme; and every step is a packed comparison over the
// whole piece, where the blocks' chains go a value at a time.
template <class Side>
void doubling_extremes(const double* x, std::size_t p, std::size_t end, std::size_t count, double* out) {
  using vec = numeric::v4d;
  const auto newest_of = [](const vec& older, const vec& newer) -> vec {
    return Side::beyond(older, newer) ? older : newer;
  };
  constexpr std::size_t kW = sizeof(vec) / sizeof(double);
  constexpr std::size_t kPiece = 1024;
  // The spans of the piece's windows, each level over the one before.
  alignas(64) double span[kPiece + kDoublingUpTo];
  const auto load = [](const double* at) {
    vec v;
    std::memcpy(&v, at, sizeof v);
    return v;
  };
  const double* const first = x + end + 1 - p;  // the oldest value of the first window
  for (std::size_t at = 0; at < count; at += kPiece) {
    const std::size_t len = std::min(kPiece, count - at);
    const double* from = first + at;
    std::size_t k = 1;
    for (; 2 * k <= p; k *= 2) {
      // Spans of 2k starting at j, for the j that a window of the piece uses.
      const std::size_t spans = len + p - 2 * k;
      std::size_t j = 0;
      for (; j + kW <= spans; j += kW) {
        const vec v = newest_of(load(from + j), load(from + j + k));
        std::memcpy(span + j, &v, sizeof v);
      }
      for (; j < spans; ++j) span[j] = newest<Side>(from[j], from[j + k]);
      from = span;
    }
    // from[j]: the extreme of the k values from the oldest value of window j
    // on; window j ends with the span of k starting p - k later.
    double* const o = out + at;
    std::size_t j = 0;
    for (; j + kW <= len; j += kW) {
      const vec v = newest_of(load(from + j), load(from + j + (p - k)));
      std::memcpy(o + j, &v, sizeof v);
    }
    for (; j < len; ++j) o[j] = newest<Side>(from[j], from[j + (p - k)]);
  }
}
#endif

// The runs of blocks over a clean stretch: one run is bound by the latency
// of its chains, so a long stretch is cut into two halves whose runs step
// side by side. Not with ages: the two runs' positions would not fit in the
// registers, and the spills cost what the second run saves.
template <class Side, bool Aged>
void block_extremes(const double* x, std::size_t p, std::size_t first_end, std::size_t count, double* out,
                    std::uint64_t* ages, Scratch& scratch) {
#ifdef __AVX__
  if constexpr (!Aged) {
    if (p <= kDoublingUpTo) return doubling_extremes<Side>(x, p, first_end, count, out);
  }
#endif
  const bool two = !Aged && count >= 4 * p;
  const std::size_t lines = (two ? 4 : 2) * (p + 1);
  // Every slot but the nones is written before it is read.
  if (scratch.values.size() < lines) scratch.values.resize(lines);
  if (Aged && scratch.at.size() < lines) scratch.at.resize(lines);
  double* v = scratch.values.data();
  for (std::size_t k = p; k < lines; k += p + 1) {
    v[k] = Side::kNone;
    if constexpr (Aged) scratch.at[k] = 0;
  }
  std::size_t* at = Aged ? scratch.at.data() : nullptr;
  const auto line = [&](std::size_t k) { return at ? at + k * (p + 1) : nullptr; };
  const std::size_t h = two ? count / 2 : count;
  Stream<Side, Aged> a{x, p, first_end, h, out, ages, v, v + (p + 1), line(0), line(1)};
  a.start();
  if (two) {
    Stream<Side, Aged> b{x,     p, first_end + h, count - h, out + h, Aged ? ages + h : nullptr, v + 2 * (p + 1),
                         v + 3 * (p + 1), line(2), line(3)};
    b.start();
    for (; a.full() && b.full(); a.next_block(), b.next_block()) {
      typename Stream<Side, Aged>::Chains ca, cb;
      for (std::size_t i = 0; i < p; ++i) {
        a.step(ca, i);
        b.step(cb, i);
      }
    }
    b.finish();
  }
  a.finish();
}

// The age of the newest value equal to e in the window ending at x[end].
std::uint64_t age_of(const double* x, std::size_t end, double e) {
  std::uint64_t age = 0;
  while (!(x[end - age] == e)) ++age;
  return age;
}

}  // namespace

template <class Side>
Found find_single(std::span<const double> w) {
  ORVIK_ASSERT(!w.empty(), "rolling-extreme scan over an empty window");
  return run<Side>(w, 0, w.size());
}

template <class Side, std::size_t B>
Found find_blocks(std::span<const double> w) {
  ORVIK_ASSERT(!w.empty(), "rolling-extreme scan over an empty window");
  const std::size_t len = w.size();
  double e = w[0];
  std::size_t q = 0;
  const std::size_t n = B * ((len - 1) / B);  // w[1 .. n] are the full blocks
  for (std::size_t k = 1; k <= n; k += B) {
    const Lanes<B> block = Lanes<B>::load(w.data() + k);
    if (!Side::at_least(block, Lanes<B>::splat(e)).any()) continue;
    double acc = w[k];
    for (std::size_t o = 1; o < B; ++o) {
      const double t = Side::beyond(acc, w[k + o]) ? acc : w[k + o];
      if (!std::isnan(t)) acc = t;
    }
    // The pre-test guarantees a number at least as extreme as e, so acc is
    // never NaN here and never behind the old extreme.
    e = acc;
    q = k;
    for (std::size_t o = B - 1; o >= 1; --o) {
      if (w[k + o] == e) {
        q = k + o;
        break;
      }
    }
  }
  if (n + 1 < len) {
    // The maximum's tail runs forward from its oldest value, which a NaN
    // there would stay: the values after it, newer than everything the
    // blocks found, would be lost to this window and to every later clean
    // window the tracker steps into before its extreme leaves. So a NaN
    // starting it is passed over like any other.
    std::size_t from = n + 1;
    if constexpr (Side::kScansForward)
      while (from + 1 < len && std::isnan(w[from])) ++from;
    const Found g = run<Side>(w, from, len);
    if (Side::at_least(g.second, e)) return g;
  }
  return {q, e};
}

template <class Side>
Found find_backward(std::span<const double> w, double newest) {
  ORVIK_ASSERT(!w.empty(), "rolling-extreme scan over an empty window");
  std::size_t q = w.size() - 1;
  double e = newest;
  for (std::size_t j = q; j-- > 0;) {
    if (Side::beyond(w[j], e)) {
      e = w[j];
      q = j;
    }
  }
  return {q, e};
}

template <class Side>
Found find_with_newest(std::span<const double> older, double x) {
  const Found f = find_blocks<Side, 8>(older);
  return Side::beyond(f.second, x) ? f : Found{older.size(), x};
}

template <class Side>
Found find(std::span<const double> w, std::size_t width) {
  return with_width(width, [&](auto W) { return find<Side, decltype(W)::value>(w); });
}

template <class Side>
Tracker<Side> Tracker<Side>::init_state(std::span<const double> real, std::uint64_t period, std::uint64_t index,
                                        std::span<double> out) {
  ORVIK_ASSERT(index < real.size(), "rolling-extreme seed index past the end of the series");
  Tracker s;
  if (index + 1 >= period) {
    s.settle(find<Side>(real.first(index + 1), kScans.width(period)), index + 1);
  } else if (Side::at_least(real[index], real[0])) {
    s.settle({index, real[index]}, index + 1);
  } else {
    s.settle({0, real[0]}, index + 2);
  }
  if (!out.empty()) out[0] = s.extreme();
  return s;
}

template <class Side>
std::optional<std::string> Tracker<Side>::check_trail(std::uint64_t period) const {
  if (trail_fits(period)) return std::nullopt;
  return std::string(Side::kField) + " trail " + std::to_string(this->trail) + " is not below the period " +
         std::to_string(period);
}

template <class Side>
void Pass<Side>::start(std::span<const double> window) {
  const std::size_t span = window.size();
  started_ = true;
  base_ = window.data();
  suffix_.assign(span + 1, Side::kNone);
  suffix_at_.assign(span + 1, 0);
  prefix_ = window[0];
  prefix_at_ = 0;
  for (std::size_t j = 0; j < span; ++j) {
    if (Side::at_least(window[j], prefix_)) {
      prefix_ = window[j];
      prefix_at_ = j;
    }
    if (std::isnan(window[j])) clean_from_ = j + 1;
  }
  at_ = span - 1;
  offset_ = span - 1;
}

template <class Side>
void Pass<Side>::next_block(std::span<const double> window) {
  const std::size_t span = window.size();
  offset_ = 0;
  prefix_ = window.back();
  prefix_at_ = at_;
  if (span < 2) return;
  // Offset m of the previous block is window[m - 1]; backward from its end,
  // only a strictly more extreme value replacing, so ties keep the newer.
  const std::size_t first = at_ + 1 - span;  // position of window[0]
  double e = window[span - 2];
  std::size_t q = first + span - 2;
  suffix_[span - 1] = e;
  suffix_at_[span - 1] = q;
  for (std::size_t m = span - 2; m >= 1; --m) {
    const double v = window[m - 1];
    q = pick(Side::beyond(v, e), first + m - 1, q);
    e = Side::beyond(v, e) ? v : e;
    suffix_[m] = e;
    suffix_at_[m] = q;
  }
}

template <class Side, std::size_t W>
void cycle(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
           Tracker<Side>& state) {
  if (index >= real.size()) return;
  ORVIK_ASSERT(index + 1 == period, "rolling-extreme loop index must be period - 1");
  const std::size_t bars = real.size() - index;
  ORVIK_ASSERT(out.size() >= bars, "rolling-extreme loop output too short");
  run<Side, W>(real, period, state, out.first(bars));
}

template <class Side>
void cycle(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
           Tracker<Side>& state, std::size_t width) {
  with_width(width, [&](auto W) { cycle<Side, decltype(W)::value>(real, period, index, out, state); });
}

template <class Side, std::size_t W>
void run(std::span<const double> real, std::uint64_t span, Tracker<Side>& state, std::span<double> out,
         std::span<std::uint64_t> ages, Scratch& scratch) {
  const std::size_t n = out.size();
  scratch.gaps.clear();
  if (n == 0) return;
  ORVIK_ASSERT(span >= 1 && real.size() >= n + span - 1, "rolling-extreme run past the end of the series");
  ORVIK_ASSERT(ages.empty() || ages.size() >= n, "rolling-extreme ages shorter than the run");
  const std::size_t p = span;
  real = real.first(n + p - 1);  // past it, a NaN search would run to the end of the series
  const double* x = real.data();
  const bool aged = !ages.empty();
  // The tracker in a local for the run, not stored and reloaded through the
  // reference around every output written.
  Tracker<Side> t = state;
  bool synced = scratch.synced;
  const auto own_step = [&](std::size_t k) {
    t.template update<W>(real.subspan(k, p));
    out[k] = t.extreme();
    if (aged) ages[k] = t.trail;
  };
  if (n < p) {
    // Fewer bars than the NaN search and a block's start would cost (a
    // streaming call of a few bars): the tracker's own steps.
    for (std::size_t k = 0; k < n; ++k) own_step(k);
    if (scratch.wants_gaps) scratch.gaps.find(x, p, n);
    state = t;
    scratch.synced = false;
    return;
  }
  // The NaN is looked for a stretch at a time, so that a long clean run's
  // values are still in the cache when its extremes are taken: `nan` is the
  // first NaN from the search's start, or (`found` false) the end of what
  // it searched, before which every window is clean.
  constexpr std::size_t kStretch = 8192;
  std::size_t nan = 0;
  bool found = false;
  const auto search = [&](std::size_t from) {
    const std::size_t bound = std::min(real.size(), from + p - 1 + kStretch);
    nan = next_nan(real.first(bound), from);
    found = nan < bound;
  };
  search(0);
  for (std::size_t k = 0; k < n;) {
    if (nan < k || (!found && nan < k + p)) search(k);
    if (found && nan < k + p) {
      // Windows k .. nan hold that NaN.
      const std::size_t from = k;
      for (const std::size_t stop = std::min(n, nan + 1); k < stop; ++k) own_step(k);
      scratch.gaps.add(from, k);
      synced = false;
      continue;
    }
    // Windows k .. last hold no NaN. Unless it already holds the newest
    // extreme, the tracker steps on its own until it does: after a rescan
    // (on a clean window every scan returns it), or at once when a direct
    // look says so, taken only where the stretch repays the O(span) look.
    // Once in step, it stays in step through the stretch.
    const std::size_t last = std::min(n - 1, nan - p);
    bool looked = last - k + 1 < 2 * p;
    for (; k <= last && !synced; ++k) {
      synced = t.trail + 1 >= p;
      own_step(k);
      if (!synced && !looked) {
        looked = true;
        const Found f = find_backward<Side>(real.subspan(k, p), x[k + p - 1]);
        synced = std::bit_cast<std::uint64_t>(f.second) == std::bit_cast<std::uint64_t>(t.extreme()) &&
                 t.trail == p - 1 - f.first;
      }
    }
    if (k > last) continue;
    if (aged) block_extremes<Side, true>(x, p, k + p - 1, last + 1 - k, out.data() + k, ages.data() + k, scratch);
    else block_extremes<Side, false>(x, p, k + p - 1, last + 1 - k, out.data() + k, nullptr, scratch);
    t.extreme() = out[last];
    t.trail = aged ? ages[last] : age_of(x, last + p - 1, out[last]);
    k = last + 1;
  }
  state = t;
  scratch.synced = synced;
}

template <class Side, std::size_t W>
void run(std::span<const double> real, std::uint64_t span, Tracker<Side>& state, std::span<double> out) {
  Scratch scratch;
  run<Side, W>(real, span, state, out, {}, scratch);
}

template <class Side>
void run(std::span<const double> real, std::uint64_t span, Tracker<Side>& state, std::span<double> out,
         std::size_t width) {
  with_width(width, [&](auto W) { run<Side, decltype(W)::value>(real, span, state, out); });
}

ORVIK_ROLLING_EXTREME_SIDE(, Highest)
ORVIK_ROLLING_EXTREME_SIDE(, Lowest)

}  // namespace orvik::indicators::rolling_extreme
