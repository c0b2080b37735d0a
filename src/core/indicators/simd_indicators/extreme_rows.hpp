#pragma once
// The rolling extremes of a lane group, a piece of a run at a time, as rows:
// each lane's window extremes (and, where a kernel scores them, their ages)
// for every bar of the piece, which the kernel's arithmetic then reads, a
// lane four bars at a time or as taps of a lane walk.
//
// A lane keeps the tracker's rules (rolling_extreme_state.hpp, and
// extreme_lanes.hpp for the lanes' rescans of windows holding a NaN): a bar
// takes over the extreme when at least as extreme, and the window is
// rescanned on the bar its extreme leaves. On a window without NaN the
// one-series tracker holds the window's newest extreme, whatever came
// before (rolling_extreme_state.hpp), which the van Herk / Gil-Werman blocks
// give in O(1) per bar. So the rows are the blocks' values, computed for
// lanes of one span side by side (Vec<L>: over assets every lane has the
// period), and each lane's tracker steps on its own only over windows
// holding a NaN, with the lane's rescans, taking the blocks' extreme again
// at the first window without one.
//
// Over option sets lanes read one series; lanes of one series, span, rescan
// and tracker have the same rows, which are computed once and shared.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_rows {

using extreme_lanes::Track;
using rolling_extreme::Found;

// L lanes' values at one bar (L = 1: a double).
template <std::size_t L>
struct VecOf;
template <>
struct VecOf<1> {
  using type = double;
};
template <>
struct VecOf<2> {
  using type = v2d;
};
#if defined(__AVX__)
template <>
struct VecOf<4> {
  using type = v4d;
};
// The most lanes side by side: four in one register where there are
// 32-byte registers, else two.
inline constexpr std::size_t kWidest = 4;
#else
inline constexpr std::size_t kWidest = 2;
#endif
template <std::size_t L>
using Vec = typename VecOf<L>::type;

namespace detail {

// The newer of two values' extreme, the newer winning a tie: one maximum or
// minimum instruction, the older value first.
template <class Side, class V>
inline V newest(const V& older, const V& newer) {
  return Side::beyond(older, newer) ? older : newer;
}

// The first NaN of x[from, n), or n.
inline std::size_t next_nan(const double* x, std::size_t from, std::size_t n) {
  return static_cast<std::size_t>(
      missing_bars::next_nan(x, static_cast<std::ptrdiff_t>(from), static_cast<std::ptrdiff_t>(n)));
}

// Four bars of four lanes turned into four lanes of four bars, and back.
template <class V>
inline void transpose(V& a, V& b, V& c, V& d) {
  const V t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6), t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const V t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6), t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

template <class V>
inline V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
inline void store(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// v[b] = the lanes' values s[l][b], b < count.
template <std::size_t L>
void interleave(const std::array<const double*, L>& s, std::size_t count, Vec<L>* v) {
  using V = Vec<L>;
  std::size_t b = 0;
  for (; b + L <= count; b += L) {
    if constexpr (L == 2) {
      const V x = load<V>(s[0] + b), y = load<V>(s[1] + b);
      v[b] = __builtin_shufflevector(x, y, 0, 2);
      v[b + 1] = __builtin_shufflevector(x, y, 1, 3);
    } else {
      V w0 = load<V>(s[0] + b), w1 = load<V>(s[1] + b), w2 = load<V>(s[2] + b), w3 = load<V>(s[3] + b);
      transpose(w0, w1, w2, w3);
      v[b] = w0, v[b + 1] = w1, v[b + 2] = w2, v[b + 3] = w3;
    }
  }
  for (; b < count; ++b)
    for (std::size_t l = 0; l < L; ++l) v[b][l] = s[l][b];
}

// rows[l][b] = lane l of v[b], b < count.
template <std::size_t L>
void deinterleave(const Vec<L>* v, std::size_t count, const std::array<double*, L>& rows) {
  using V = Vec<L>;
  std::size_t b = 0;
  for (; b + L <= count; b += L) {
    if constexpr (L == 2) {
      store(rows[0] + b, V(__builtin_shufflevector(v[b], v[b + 1], 0, 2)));
      store(rows[1] + b, V(__builtin_shufflevector(v[b], v[b + 1], 1, 3)));
    } else {
      V w0 = v[b], w1 = v[b + 1], w2 = v[b + 2], w3 = v[b + 3];
      transpose(w0, w1, w2, w3);
      store(rows[0] + b, w0), store(rows[1] + b, w1), store(rows[2] + b, w2), store(rows[3] + b, w3);
    }
  }
  for (; b < count; ++b)
    for (std::size_t l = 0; l < L; ++l) rows[l][b] = v[b][l];
}

// The blocks of one piece for L lanes of span p: the windows ending at bars
// 0 .. count - 1 of `x` (x[b] the lanes' values at bar b, readable from
// 1 - p), their newest extremes into lane l's row out[l] and, when Aged,
// their ages into ages[l]. As rolling_extreme's runs of blocks: a window is
// the suffix of the block before its block and the prefix of its block up
// to its end, the prefix winning ties; a position moves where its extreme
// does (to a value strictly beyond it).
template <class Side, std::size_t L, bool Aged>
struct Stream {
  using V = Vec<L>;
  const V* x;
  std::ptrdiff_t p;
  std::ptrdiff_t end;
  std::size_t count;
  V* out;
  V* ages;
  V* suffix;
  V* next;
  V* suffix_at;
  V* next_at;

  struct Chains {
    V prefix;
    V s;
    V prefix_at{};
    V s_at{};
  };
  static Chains chains() {
    Chains c;
    if constexpr (L == 1) c.prefix = c.s = Side::kNone;
    else c.prefix = c.s = V{} + Side::kNone;
    return c;
  }
  static V bar(std::ptrdiff_t b) {
    if constexpr (L == 1) return static_cast<double>(b);
    else return V{} + static_cast<double>(b);
  }

  void start() {
    Chains c = chains();
    for (std::ptrdiff_t m = p - 1; m >= 1; --m) backward(c, end - p + m, m, suffix, suffix_at);
  }
  bool full() const { return count > static_cast<std::size_t>(p); }
  void forward(Chains& c, std::size_t i) {
    const std::ptrdiff_t j = end + static_cast<std::ptrdiff_t>(i);
    if constexpr (Aged) {
      // Where the extreme stays (the older value strictly beyond the newer)
      // is where its position stays.
      const V at = bar(j);
      c.prefix_at = Side::beyond(c.prefix, x[j]) ? c.prefix_at : at;
      c.prefix = newest<Side>(c.prefix, x[j]);
      ages[i] = at - (Side::beyond(suffix[i + 1], c.prefix) ? suffix_at[i + 1] : c.prefix_at);
    } else {
      c.prefix = newest<Side>(c.prefix, x[j]);
    }
    out[i] = newest<Side>(suffix[i + 1], c.prefix);
  }
  void backward(Chains& c, std::ptrdiff_t j, std::ptrdiff_t m, V* to, V* to_at) const {
    if constexpr (Aged) {
      c.s_at = Side::beyond(x[j], c.s) ? bar(j) : c.s_at;
      to_at[m] = c.s_at;
    }
    c.s = newest<Side>(x[j], c.s);
    to[m] = c.s;
  }
  void step(Chains& c, std::size_t i) {
    forward(c, i);
    const std::ptrdiff_t m = p - 1 - static_cast<std::ptrdiff_t>(i);
    backward(c, end + m, m, next, next_at);
  }
  void next_block() {
    std::swap(suffix, next);
    if constexpr (Aged) {
      std::swap(suffix_at, next_at);
      ages += p;
    }
    end += p;
    count -= static_cast<std::size_t>(p);
    out += p;
  }
  void finish() {
    for (; full(); next_block()) {
      Chains c = chains();
      for (std::size_t i = 0; i < static_cast<std::size_t>(p); ++i) step(c, i);
    }
    Chains c = chains();
    for (std::size_t i = 0; i < count; ++i) forward(c, i);
  }
};

// The runs of blocks of one piece: a long piece as two halves stepped side
// by side (one run is bound by the latency of its chains), not with ages.
template <class Side, std::size_t L, bool Aged>
void blocks(const Vec<L>* x, std::size_t p, std::size_t count, Vec<L>* out, Vec<L>* ages,
            std::vector<Vec<L>>& scratch) {
  using S = Stream<Side, L, Aged>;
  const bool two = !Aged && count >= 4 * p;
  const std::size_t lines = (two ? 4 : 2) * (p + 1) * (Aged ? 2 : 1);
  if (scratch.size() < lines) scratch.resize(lines);
  Vec<L>* v = scratch.data();
  const Vec<L> none = S::chains().s;
  for (std::size_t k = p; k < lines; k += p + 1) v[k] = none;
  const auto line = [&](std::size_t k) { return v + k * (p + 1); };
  const auto at = [&](std::size_t k) { return Aged ? line(2 + k) : nullptr; };
  const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(p);
  const std::size_t h = two ? count / 2 : count;
  S a{x, span, 0, h, out, ages, line(0), line(1), at(0), at(1)};
  a.start();
  if (two) {
    S b{x, span, static_cast<std::ptrdiff_t>(h), count - h, out + h, ages, line(2), line(3), nullptr, nullptr};
    b.start();
    for (; a.full() && b.full(); a.next_block(), b.next_block()) {
      typename S::Chains ca = S::chains(), cb = S::chains();
      for (std::size_t i = 0; i < p; ++i) {
        a.step(ca, i);
        b.step(cb, i);
      }
    }
    b.finish();
  }
  a.finish();
}

// The same for a span longer than a third of a piece, blocks laid from bar 0
// of the run on and carried from piece to piece (state: the previous
// block's suffixes and their bars, p + 1 each, then the prefix and its bar;
// `into`: bars of the current block done), so a piece costs its own bars
// whatever the span. x[i]: the lanes' values at bar c0 + i; at a block's
// first bar its previous block's suffixes are read from the lanes' series.
template <class Side, std::size_t L, bool Aged>
void carried(const std::array<const double*, L>& src, std::size_t c0, const Vec<L>* x, std::size_t p,
             std::size_t n, Vec<L>* out, Vec<L>* ages, Vec<L>* state, std::size_t& into) {
  using S = Stream<Side, L, Aged>;
  using V = Vec<L>;
  V* const suffix = state;
  V* const suffix_at = state + (p + 1);
  V pre = state[2 * p + 2], pre_at = state[2 * p + 3];
  const V none = S::chains().s;
  for (std::size_t i = 0; i < n;) {
    if (into == p) {
      const std::ptrdiff_t t = static_cast<std::ptrdiff_t>(c0 + i), span = static_cast<std::ptrdiff_t>(p);
      V c = none, c_at{};
      for (std::ptrdiff_t m = span - 1; m >= 1; --m) {
        const std::ptrdiff_t j = t - span + m;
        V v;
        if constexpr (L == 1) v = src[0][j];
        else
          for (std::size_t l = 0; l < L; ++l) v[l] = src[l][j];
        if constexpr (Aged) {
          c_at = Side::beyond(v, c) ? S::bar(j) : c_at;
          suffix_at[m] = c_at;
        }
        c = newest<Side>(v, c);
        suffix[m] = c;
      }
      pre = none;
      into = 0;
    }
    for (const std::size_t stop = std::min(n, i + (p - into)); i < stop; ++i, ++into) {
      if constexpr (Aged) {
        const V at = S::bar(static_cast<std::ptrdiff_t>(c0 + i));
        pre_at = Side::beyond(pre, x[i]) ? pre_at : at;
        pre = newest<Side>(pre, x[i]);
        ages[i] = at - (Side::beyond(suffix[into + 1], pre) ? suffix_at[into + 1] : pre_at);
      } else {
        pre = newest<Side>(pre, x[i]);
      }
      out[i] = newest<Side>(suffix[into + 1], pre);
    }
  }
  state[2 * p + 2] = pre;
  state[2 * p + 3] = pre_at;
}

// A sweep's working buffer, handed on to the next sweep on this thread
// instead of freed: a sweep is made for every call, and buffers fresh each
// time would be zeroed by their sizing and faulted in again, a cost of
// every call that the kept ones pay once. A buffer's values are whatever a
// sweep left; every one is written before it is read.
template <class V>
class Kept {
 public:
  Kept() = default;
  Kept(Kept&& o) noexcept : v_(std::move(o.v_)) {}
  Kept& operator=(Kept&&) = delete;
  ~Kept() { shelf().put(std::move(v_)); }

  // Room for at least n values.
  V* at_least(std::size_t n) {
    if (v_.size() < n) {
      if (v_.empty()) v_ = shelf().take(n);
      if (v_.size() < n) v_.resize(n);
    }
    return v_.data();
  }

 private:
  // At most 16 buffers and 16 MiB a thread (ichimoku's six sweeps keep two
  // each); a sweep takes the shortest that is long enough, else the longest.
  struct Shelf {
    static constexpr std::size_t kBuffers = 16, kBytes = std::size_t{16} << 20;
    std::vector<std::vector<V>> kept;
    std::size_t bytes = 0;
    std::vector<V> take(std::size_t n) {
      if (kept.empty()) return {};
      std::size_t best = 0;
      for (std::size_t i = 1; i < kept.size(); ++i) {
        const std::size_t a = kept[i].size(), b = kept[best].size();
        if ((a >= n && (b < n || a < b)) || (b < n && a > b)) best = i;
      }
      std::vector<V> v = std::move(kept[best]);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
      bytes -= v.size() * sizeof(V);
      return v;
    }
    void put(std::vector<V>&& v) {
      const std::size_t size = v.size() * sizeof(V);
      if (size == 0 || kept.size() == kBuffers || bytes + size > kBytes) return;
      bytes += size;
      kept.push_back(std::move(v));
    }
  };
  static Shelf& shelf() {
    thread_local Shelf s;
    return s;
  }
  std::vector<V> v_;
};

}  // namespace detail

// The bars of a piece, whatever the spans: rows of a piece stay in the
// cache. A span longer than a third of a piece carries its blocks from piece
// to piece; a shorter one starts them again at each piece (O(span) a piece),
// its two halves side by side.
inline constexpr std::size_t kPiece = 2048;
constexpr std::size_t piece_bars(std::size_t) { return kPiece; }
constexpr bool carries(std::size_t span) { return 3 * span > kPiece; }

inline constexpr std::ptrdiff_t kNoBar = std::numeric_limits<std::ptrdiff_t>::min() / 4;

// One lane of a sweep: its series (bar 0 of the run at src[0]), its span and
// rescans' width, its tracker, and its rows for the current piece.
struct Lane {
  const double* src = nullptr;
  std::size_t span = 1;
  std::size_t width = 1;
  double extreme = 0.0;
  std::uint64_t trail = 0;
  std::size_t into = 0;  // of carried blocks: bars of the current block done
  // The newest NaN of the series seen so far (bar of the run), and the bar
  // up to which the series has been seen.
  std::ptrdiff_t last_nan = kNoBar;
  std::ptrdiff_t seen = kNoBar;
  // Where the trail is not counted yet: the bar whose window's newest
  // extreme the tracker holds (a count back over the window, made only
  // where a NaN or the run's end needs it).
  std::ptrdiff_t uncounted = kNoBar;
  std::size_t owner = 0;  // the lane whose rows and tracker this one shares (itself when none)
  // Of a lane alone: its one-series run's, from piece to piece. Of every
  // lane: the windows of the piece holding a NaN (`gaps`).
  rolling_extreme::Scratch scratch;
  double* own = nullptr;   // room for its extremes, unless they go straight into an output line
  double* line = nullptr;  // that line, at the run's first cell
  double* row = nullptr;   // its extremes of the current piece
  double* ages = nullptr;
  const double* block = nullptr;  // the blocks' extremes of the piece, `stride` apart
  std::size_t stride = 1;
};

// The most lanes a sweep takes side by side unless its kernel says
// otherwise. A sweep without ages keeps each lane alone, its rows written
// straight by the lane's one-series run (Sweep::alone), which costs less
// than interleaving the lanes and splitting their rows back. A sweep with
// ages interleaves the lanes of one period, whose positions a lone lane of
// the blocks here would pick by branches; a lane of an aged sweep that no
// other lane's period matches runs alone too, where the one-series run picks
// its positions without them.
template <bool Aged>
inline constexpr std::size_t kDefaultWidth = Aged ? kWidest : 1;

// The extremes of one side (Highest or Lowest) for K lanes over one run,
// one piece at a time, at most Width lanes side by side.
template <class Side, std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>>
class Sweep {
 public:
  Sweep(const std::array<const double*, K>& src, const std::array<std::size_t, K>& span,
        const std::array<std::size_t, K>& width, const std::array<Track<double>*, K>& tracks,
        const std::array<double*, K>& lines = {})
      : tracks_(tracks) {
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(span[j] >= 1, "rolling-extreme lane of an empty window");
      Lane& l = lanes_[j];
      l.src = src[j];
      l.span = span[j];
      l.width = width[j];
      l.scratch.wants_gaps = true;
      l.extreme = tracks[j]->extreme;
      l.trail = static_cast<std::uint64_t>(tracks[j]->trail);
      l.owner = j;
      l.line = lines[j];
      l.into = l.span;  // the run's first bar starts a block
      // The same series, span, rescan and tracker make the same rows.
      for (std::size_t i = 0; i < j; ++i) {
        const Lane& o = lanes_[i];
        if (o.owner == i && o.src == l.src && o.span == l.span && o.width == l.width && o.trail == l.trail &&
            std::bit_cast<std::uint64_t>(o.extreme) == std::bit_cast<std::uint64_t>(l.extreme)) {
          l.owner = i;
          break;
        }
      }
    }
  }

  // Lane j's series from here on (bar 0 of the run at src), for series
  // made a piece at a time.
  void source(std::size_t j, const double* src) { lanes_[j].src = src; }

  // Lane j's extremes (not of an aged sweep) and ages of the current piece,
  // by bar from its start.
  const double* row(std::size_t j) const { return lanes_[j].row; }
  // The same, for a kernel that changes its copy of the extremes (lanes
  // sharing rows share the change).
  double* row(std::size_t j) { return lanes_[j].row; }
  const double* ages(std::size_t j) const { return lanes_[j].ages; }
  // Lane j's windows of the current piece that hold a NaN, by bar from its
  // start.
  const missing_bars::Gaps& gaps(std::size_t j) const { return lanes_[lanes_[j].owner].scratch.gaps; }

  // The rows of bars c0 .. c0 + n - 1.
  void fill(std::size_t c0, std::size_t n) {
    if (n > room_) make_room(n);
    for (Lane& l : lanes_) l.row = l.line != nullptr ? l.line + c0 : l.own;
    for (std::size_t j = 0; j < K;) {
      if (lanes_[j].owner != j) {
        ++j;
        continue;
      }
      // Four or two owner lanes of one span side by side, else one.
      std::size_t width = 1;
      for (const std::size_t w : {std::size_t{4}, std::size_t{2}}) {
        if (j + w > K || w > kWidth) continue;
        bool fits = true;
        for (std::size_t i = j; i < j + w; ++i)
          fits = fits && lanes_[i].owner == i && lanes_[i].span == lanes_[j].span;
        if (fits) {
          width = w;
          break;
        }
      }
      if (width == 1 && !carries(lanes_[j].span)) {
        alone(lanes_[j], c0, n);
        ++j;
        continue;
      }
      if constexpr (K >= 2 && kWidth >= 2) {
        if (width == kWidth) fill_group<std::min(kWidth, K)>(j, c0, n);
        else if (width == 2) fill_group<2>(j, c0, n);
        else fill_group<1>(j, c0, n);
      } else {
        fill_group<1>(j, c0, n);
      }
      for (std::size_t i = j; i < j + width; ++i) fix(lanes_[i], c0, n);
      j += width;
    }
    for (Lane& l : lanes_) {
      double* const from = lanes_[l.owner].row;
      if (l.line == nullptr) l.row = from;
      else if (l.row != from) std::copy(from, from + n, l.row);
    }
  }

  // Every lane's tracker back into its record.
  void finish() {
    for (Lane& l : lanes_) l.trail = count(l, l.extreme, l.trail);
    for (std::size_t j = 0; j < K; ++j) {
      const Lane& l = lanes_[lanes_[j].owner];
      tracks_[j]->extreme = l.extreme;
      tracks_[j]->trail = static_cast<double>(l.trail);
    }
  }

 private:
  static_assert(Width == 1 || Width == 2 || Width == kWidest);
  static constexpr std::size_t kWidth = Width;

  // Rows of n bars for every lane that computes its own.
  void make_room(std::size_t n) {
    std::size_t rows = 0;
    for (std::size_t j = 0; j < K; ++j) rows += lanes_[j].owner == j ? (Aged ? 2 : 1) : 0;
    double* at = storage_.at_least(rows * n);
    room_ = n;
    for (std::size_t j = 0; j < K; ++j) {
      Lane& l = lanes_[j];
      if (l.owner != j) continue;
      l.own = at;
      at += n;
      if constexpr (Aged) {
        l.ages = at;
        at += n;
      }
    }
    for (Lane& l : lanes_) l.ages = lanes_[l.owner].ages;
  }

  // A lane alone whose blocks start again at each piece: the one-series run
  // itself (rolling_extreme::run with the lane's width; it steps the tracker
  // over windows holding a NaN and takes the blocks' values on the others),
  // tracker and scratch carried from piece to piece, so a lane costs what a
  // separate call does: the blocks here of one lane and a pass of its own
  // over its NaN windows would cost more. Its extremes go into its row (an
  // aged lane's into its own room, its ages into its row of ages).
  void alone(Lane& l, std::size_t c0, std::size_t n) {
    const std::size_t p = l.span;
    double* const out = Aged ? l.own : l.row;
    rolling_extreme::Tracker<Side> t{};
    t.extreme() = l.extreme;
    t.trail = l.trail;
    const std::span<const double> real(l.src + c0 + 1 - p, n + p - 1);
    std::span<std::uint64_t> ages;
    if constexpr (Aged) {
      if (ages_.size() < n) ages_.resize(n);
      ages = std::span(ages_).first(n);
    }
    const std::span<double> line(out, n);
    rolling_extreme::with_width(
        l.width, [&](auto w) { rolling_extreme::run<Side, decltype(w)::value>(real, p, t, line, ages, l.scratch); });
    l.extreme = t.extreme();
    l.trail = t.trail;
    if constexpr (Aged)
      for (std::size_t k = 0; k < n; ++k) l.ages[k] = static_cast<double>(ages[k]);
    l.block = out;
    l.stride = 1;
  }

  template <std::size_t L>
  void fill_group(std::size_t j, std::size_t c0, std::size_t n) {
    const std::size_t p = lanes_[j].span;
    if (carries(p)) {
      fill_carried<L>(j, c0, n);
      return;
    }
    // A lane alone runs its one-series calculation instead (alone()).
    if constexpr (L >= 2) {
      // The lanes side by side: their values from bar 1 - p of the piece,
      // their extremes and ages, then each lane's rows.
      const std::size_t values = n + p - 1, size = values + n * (Aged ? 2 : 1);
      std::array<const double*, L> s;
      for (std::size_t l = 0; l < L; ++l) s[l] = lanes_[j + l].src + c0 + 1 - p;
      Vec<L>* const v = std::get<detail::Kept<Vec<L>>>(values_).at_least(size);
      Vec<L>* const out = v + values;
      Vec<L>* const ages = Aged ? out + n : nullptr;
      detail::interleave<L>(s, values, v);
      detail::blocks<Side, L, Aged>(v + (p - 1), p, n, out, ages, std::get<std::vector<Vec<L>>>(scratch_));
      hand_out<L>(j, out, ages, n);
    }
  }

  // Lanes j .. j + L - 1 take their blocks' side-by-side values: an aged
  // sweep splits its ages into the lanes' rows and its lanes read the
  // extremes side by side; another splits the extremes into the rows.
  template <std::size_t L>
  void hand_out(std::size_t j, const Vec<L>* out, const Vec<L>* ages, std::size_t n) {
    std::array<double*, L> rows, age_rows;
    for (std::size_t l = 0; l < L; ++l) {
      Lane& lane = lanes_[j + l];
      rows[l] = lane.row;
      age_rows[l] = lane.ages;
      lane.block = reinterpret_cast<const double*>(out) + l;
      lane.stride = L;
    }
    if constexpr (Aged) detail::deinterleave<L>(ages, n, age_rows);
    else detail::deinterleave<L>(out, n, rows);
    if constexpr (!Aged)
      for (std::size_t l = 0; l < L; ++l) lanes_[j + l].block = rows[l], lanes_[j + l].stride = 1;
  }

  // The same with carried blocks: the lanes' values of the piece alone.
  template <std::size_t L>
  void fill_carried(std::size_t j, std::size_t c0, std::size_t n) {
    const std::size_t p = lanes_[j].span;
    auto& state = std::get<std::vector<Vec<L>>>(carry_[j]);
    if (state.empty()) {
      state.assign(2 * p + 4, Vec<L>{});
      const Vec<L> none = detail::Stream<Side, L, Aged>::chains().s;
      state[p] = none;
      state[2 * p + 2] = none;
    }
    std::array<const double*, L> src;
    for (std::size_t l = 0; l < L; ++l) src[l] = lanes_[j + l].src;
    Lane& lead = lanes_[j];
    if constexpr (L == 1) {
      double* const out = Aged ? lead.own : lead.row;
      detail::carried<Side, 1, Aged>(src, c0, lead.src + c0, p, n, out, lead.ages, state.data(), lead.into);
      lead.block = out;
      lead.stride = 1;
    } else {
      const std::size_t size = n * (Aged ? 3 : 2);
      std::array<const double*, L> s;
      for (std::size_t l = 0; l < L; ++l) s[l] = src[l] + c0;
      Vec<L>* const v = std::get<detail::Kept<Vec<L>>>(values_).at_least(size);
      Vec<L>* const out = v + n;
      Vec<L>* const ages = Aged ? out + n : nullptr;
      detail::interleave<L>(s, n, v);
      detail::carried<Side, L, Aged>(src, c0, v, p, n, out, ages, state.data(), lead.into);
      hand_out<L>(j, out, ages, n);
    }
  }

  // The trail of a lane whose trail is not counted yet (bar g of the run):
  // the newest value of its window equal to its extreme, found among the
  // values still readable (from g - span + 2), else the oldest.
  static std::uint64_t count(Lane& l, double e, std::uint64_t trail) {
    if (l.uncounted == kNoBar) return trail;
    const double* const at = l.src + l.uncounted;
    std::uint64_t age = 0;
    while (age + 1 < l.span && !(at[-static_cast<std::ptrdiff_t>(age)] == e)) ++age;
    l.uncounted = kNoBar;
    return age;
  }

  // Lane l over the piece: where its window holds a NaN, the tracker's own
  // step (with the lane's rescan) replaces the blocks' value; every window
  // without NaN keeps the blocks' value, its newest extreme, which is what
  // the one-series tracker holds there too, however the NaN before it was
  // rescanned. The tracker after the piece, and the windows holding a NaN
  // in its gaps.
  static void fix(Lane& l, std::size_t c0, std::size_t n) {
    const std::size_t p = l.span;
    const double* real = l.src + c0 + 1 - p;  // window k: real[k .. k + p - 1]
    const std::size_t values = n + p - 1;
    double e = l.extreme;
    std::uint64_t trail = l.trail;
    const auto block = [&](std::size_t k) { return l.block[k * l.stride]; };
    const auto age_of = [&](std::size_t k) -> std::uint64_t {
      if (Aged) return static_cast<std::uint64_t>(l.ages[k]);
      std::uint64_t age = 0;
      while (!(real[k + p - 1 - age] == block(k))) ++age;
      return age;
    };
    const auto put = [&](std::size_t k) {
      if constexpr (Aged) l.ages[k] = static_cast<double>(trail);
      else l.row[k] = e;
    };
    // The values before bar `seen` were seen by earlier pieces: none is a
    // NaN after their newest, which windows 0 .. newest hold.
    const std::ptrdiff_t r0 = static_cast<std::ptrdiff_t>(c0 + 1) - static_cast<std::ptrdiff_t>(p);
    std::ptrdiff_t newest = l.last_nan - r0;
    const std::size_t known = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, l.seen - r0));
    const auto seek = [&](std::size_t from) {
      const std::size_t q = detail::next_nan(real, std::max(from, known), values);
      if (q < values) newest = static_cast<std::ptrdiff_t>(q);
      return q;
    };
    std::size_t nan = newest >= 0 ? static_cast<std::size_t>(newest) : seek(0);
    l.scratch.gaps.clear();
    for (std::size_t k = 0; k < n;) {
      if (nan < k) nan = seek(k);
      if (nan < k + p) {
        // Windows k .. nan hold that NaN.
        trail = count(l, e, trail);
        const std::size_t from = k;
        for (const std::size_t stop = std::min(n, nan + 1); k < stop; ++k) {
          const double x = real[k + p - 1];
          if (++trail >= p) {
            const Found f = rolling_extreme::find<Side>(std::span<const double>(real + k, p), l.width);
            e = f.second;
            trail = p - 1 - f.first;
          } else if (Side::at_least(x, e)) {
            e = x;
            trail = 0;
          }
          put(k);
        }
        l.scratch.gaps.add(from, k);
        continue;
      }
      // Windows k .. last hold no NaN: the blocks' values stand, and the
      // tracker takes the last one.
      const std::size_t last = std::min(n - 1, nan - p);
      e = block(last);
      // At the piece's end, the trail is counted only when needed.
      if (Aged || last + 1 < n) {
        trail = age_of(last);
        l.uncounted = kNoBar;
      } else {
        l.uncounted = static_cast<std::ptrdiff_t>(c0 + last);
      }
      k = last + 1;
    }
    l.extreme = e;
    l.trail = trail;
    while (nan < values) nan = seek(nan + 1);
    l.last_nan = r0 + newest;
    l.seen = r0 + static_cast<std::ptrdiff_t>(values);
  }

  std::array<Lane, K> lanes_{};
  std::array<Track<double>*, K> tracks_;
  std::vector<std::uint64_t> ages_;  // a lane alone's ages as its run counts them
  detail::Kept<double> storage_;
  std::size_t room_ = 0;  // bars of the rows in storage_
  // The lanes' values side by side, and the blocks' suffix lines, by width.
#if defined(__AVX__)
  std::tuple<detail::Kept<Vec<2>>, detail::Kept<Vec<4>>> values_;
  std::tuple<std::vector<Vec<2>>, std::vector<Vec<4>>> scratch_;
  // Each group's carried blocks, by its first lane.
  std::array<std::tuple<std::vector<Vec<1>>, std::vector<Vec<2>>, std::vector<Vec<4>>>, K> carry_;
#else
  std::array<std::tuple<std::vector<Vec<1>>, std::vector<Vec<2>>>, K> carry_;
  std::tuple<detail::Kept<Vec<2>>> values_;
  std::tuple<std::vector<Vec<2>>> scratch_;
#endif
};

// Every lane's lines from cell c0 on (null lines stay null).
template <std::size_t K, std::size_t Lines>
lane_walk::LineList<K, Lines> at(lane_walk::LineList<K, Lines> lines, std::size_t c0) {
  for (auto& lane : lines)
    for (auto& line : lane)
      if (line != nullptr) line += c0;
  return lines;
}

// The two sweeps of lanes whose record holds a Range (`low`, `high`) over
// inputs Low and High: lane j's windows are span(j) values, bar 0 of the
// run lying lookback(j) values into its input windows.
template <std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>>
struct RangeSweeps {
  Sweep<rolling_extreme::Lowest, K, Aged, Width> low;
  Sweep<rolling_extreme::Highest, K, Aged, Width> high;
  std::size_t piece;
};

// ranges[j]: lane j's trackers. Lines: each lane's lines of lows and highs
// (null: none), where the rows go straight.
template <std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>, class Lookback, class Span>
RangeSweeps<K, Aged, Width> range_sweeps(road_train::LaneInputs<K> inputs,
                                  const std::array<extreme_lanes::Range<double>*, K>& ranges, std::size_t low,
                                  std::size_t high, Lookback&& lookback, Span&& span, rolling_extreme::Scans scans,
                                  const std::array<std::array<double*, 2>, K>& lines = {}) {
  std::array<const double*, K> lows, highs;
  std::array<std::size_t, K> spans, widths;
  std::array<Track<double>*, K> low_tracks, high_tracks;
  std::array<double*, K> low_lines, high_lines;
  std::size_t longest = 1;
  for (std::size_t j = 0; j < K; ++j) {
    lows[j] = inputs[j][low].data() + lookback(j);
    highs[j] = inputs[j][high].data() + lookback(j);
    spans[j] = span(j);
    widths[j] = scans.width(spans[j]);
    low_tracks[j] = &ranges[j]->low;
    high_tracks[j] = &ranges[j]->high;
    low_lines[j] = lines[j][0];
    high_lines[j] = lines[j][1];
    longest = std::max(longest, spans[j]);
  }
  const std::size_t piece = piece_bars(longest);
  return {{lows, spans, widths, low_tracks, low_lines}, {highs, spans, widths, high_tracks, high_lines}, piece};
}

// The same for lane states that are ranges.
template <std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>, class S, class... Rest>
RangeSweeps<K, Aged, Width> range_sweeps(road_train::LaneInputs<K> inputs, road_train::LaneStates<S, K> states,
                                         Rest&&... rest) {
  std::array<extreme_lanes::Range<double>*, K> ranges;
  for (std::size_t j = 0; j < K; ++j) ranges[j] = states[j];
  return range_sweeps<K, Aged, Width>(inputs, ranges, std::forward<Rest>(rest)...);
}

// The sweeps of lanes whose extremes run over values the kernel makes
// itself a piece at a time (fisher's mids, stochrsi's RSI values): lane j's
// state holds its trackers (`low`, `high`) and its full mirrored window
// (`buffer`) of span(j) values. Each lane has a row of its window's older
// values followed by a piece; now[j] is the row at the piece's first bar,
// which the kernel fills before each fill of the sweeps.
template <std::size_t K>
struct WindowSweeps {
  Sweep<rolling_extreme::Lowest, K> low;
  Sweep<rolling_extreme::Highest, K> high;
  std::size_t piece, stride;
  std::unique_ptr<double[]> rows;
  std::array<std::size_t, K> spans;
  std::array<double*, K> now;
};

template <std::size_t K, class S, class Span>
WindowSweeps<K> window_sweeps(road_train::LaneStates<S, K> states, Span&& span, rolling_extreme::Scans scans,
                              const char* what) {
  std::array<std::size_t, K> spans, widths;
  std::array<Track<double>*, K> lows, highs;
  std::size_t longest = 1;
  for (std::size_t j = 0; j < K; ++j) {
    spans[j] = span(j);
    widths[j] = scans.width(spans[j]);
    lows[j] = &states[j]->low;
    highs[j] = &states[j]->high;
    longest = std::max(longest, spans[j]);
  }
  const std::size_t piece = piece_bars(longest), stride = longest - 1 + piece;
  // Written before read: no need to clear it.
  auto rows = std::make_unique_for_overwrite<double[]>(K * stride);
  std::array<double*, K> now;
  std::array<const double*, K> src;
  for (std::size_t j = 0; j < K; ++j) {
    const auto& w = states[j]->buffer;
    ORVIK_ASSERT(w.capacity >= 1 && w.count == w.capacity && w.vals.size() == 2 * w.capacity &&
                     w.capacity == spans[j],
                 what);
    double* const row = rows.get() + j * stride;
    std::copy(w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + 1),
              w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + w.capacity), row);  // mirror layout: one run
    now[j] = row + (spans[j] - 1);
    src[j] = now[j];
  }
  return {{src, spans, widths, lows}, {src, spans, widths, highs}, piece, stride, std::move(rows), spans, now};
}

// f(t, T) over bars 0 .. n - 1, four at a time (T = Lanes<4>), the rest
// one at a time (T = double): a lane's arithmetic over its rows.
template <class F>
[[gnu::always_inline]] inline void by_fours(std::size_t n, F&& f) {
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) f(t, Lanes<4>{});
  for (; t < n; ++t) f(t, 0.0);
}

template <class T>
inline T load_as(const double* p) {
  if constexpr (std::is_same_v<T, double>) return *p;
  else return T::load(p);
}
template <class T>
inline void store_as(double* p, const T& v) {
  if constexpr (std::is_same_v<T, double>) *p = v;
  else v.store(p);
}

// A group's run, piece by piece: every sweep's rows of the piece, then
// bars(c0, n) over them; the trackers back into the records at the end.
template <class Bars, class... Sweeps>
void pieces(std::size_t run, std::size_t piece, Bars&& bars, Sweeps&... sweeps) {
  for (std::size_t c0 = 0; c0 < run; c0 += piece) {
    const std::size_t n = std::min(piece, run - c0);
    (sweeps.fill(c0, n), ...);
    bars(c0, n);
  }
  (sweeps.finish(), ...);
}


// A lane's row of a piece holds its window's `older` values, then the
// piece's n. After the run's last piece the window gets the values as the
// run's pushes leave it (only the last `capacity` can still be in it); after
// any other, the window's tail moves to the row's front for the next piece.
template <class Window>
void carry_window(double* row, std::size_t older, std::size_t n, bool last_piece, std::size_t bars, Window& w) {
  const std::size_t end = older + n;
  if (last_piece) {
    const std::size_t kept = std::min<std::size_t>(bars, w.capacity);
    w.index = (w.index + (bars - kept)) % w.capacity;
    for (std::size_t t = end - kept; t < end; ++t) w.push_mirrored(row[t]);
  } else {
    std::copy(row + n, row + end, row);
  }
}

}  // namespace orvik::indicators::simd_indicators::extreme_rows
