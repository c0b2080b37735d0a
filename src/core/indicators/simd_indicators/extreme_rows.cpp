// The sweeps' work over their lanes (extreme_rows.hpp), compiled here once
// for each side and kind of sweep: the blocks, the lanes' fixes over windows
// holding a NaN, and the lanes that go alone.
#include "indicators/simd_indicators/extreme_rows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/rolling_extreme_state.hpp"

namespace orvik::indicators::simd_indicators::extreme_rows {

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
void deinterleave(const Vec<L>* v, std::size_t count, const std::array<double*, L>& to) {
  using V = Vec<L>;
  // The rows' places held apart from the caller's array, which a store of
  // the rows could otherwise overwrite for all the compiler knows: each
  // store would wait on a load of the next row's place again.
  const std::array<double*, L> rows = to;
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

}  // namespace detail

template <class Side, bool Aged, std::size_t Width>
SweepLanes<Side, Aged, Width>::~SweepLanes() = default;

template <class Side, bool Aged, std::size_t Width>
void SweepLanes<Side, Aged, Width>::fill(std::size_t c0, std::size_t n) {
  if (n > room_) make_room(n);
  const std::span<Lane> lanes(lanes_, k_);
  for (Lane& l : lanes) l.row = l.line != nullptr ? l.line + c0 : l.own;
  for (std::size_t j = 0; j < k_;) {
    if (lanes_[j].owner != j) {
      ++j;
      continue;
    }
    // Four or two owner lanes of one span side by side, else one.
    std::size_t width = 1;
    for (const std::size_t w : {std::size_t{4}, std::size_t{2}}) {
      if (j + w > k_ || w > kWidth) continue;
      bool fits = true;
      for (std::size_t i = j; i < j + w; ++i) fits = fits && lanes_[i].owner == i && lanes_[i].span == lanes_[j].span;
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
    if constexpr (kWidth >= 2) {
      if (width == kWidth) fill_group<kWidth>(j, c0, n);
      else if (width == 2) fill_group<2>(j, c0, n);
      else fill_group<1>(j, c0, n);
    } else {
      fill_group<1>(j, c0, n);
    }
    for (std::size_t i = j; i < j + width; ++i) fix(lanes_[i], c0, n);
    j += width;
  }
  for (Lane& l : lanes) {
    double* const from = lanes_[l.owner].row;
    if (l.line == nullptr) l.row = from;
    else if (l.row != from) std::copy(from, from + n, l.row);
  }
}

template <class Side, bool Aged, std::size_t Width>
void SweepLanes<Side, Aged, Width>::finish() {
  const std::span<Lane> lanes(lanes_, k_);
  for (Lane& l : lanes) l.trail = count(l, l.extreme, l.trail);
  for (std::size_t j = 0; j < k_; ++j) {
    const Lane& l = lanes_[lanes_[j].owner];
    tracks_[j]->extreme = l.extreme;
    tracks_[j]->trail = static_cast<double>(l.trail);
  }
}

// Rows of n bars for every lane that computes its own.
template <class Side, bool Aged, std::size_t Width>
void SweepLanes<Side, Aged, Width>::make_room(std::size_t n) {
  std::size_t rows = 0;
  for (std::size_t j = 0; j < k_; ++j) rows += lanes_[j].owner == j ? (Aged ? 2 : 1) : 0;
  double* at = storage_.at_least(rows * n);
  room_ = n;
  for (std::size_t j = 0; j < k_; ++j) {
    Lane& l = lanes_[j];
    if (l.owner != j) continue;
    l.own = at;
    at += n;
    if constexpr (Aged) {
      l.ages = at;
      at += n;
    }
  }
  for (Lane& l : std::span<Lane>(lanes_, k_)) l.ages = lanes_[l.owner].ages;
}

// A lane alone whose blocks start again at each piece: the one-series run
// itself (rolling_extreme::run with the lane's width; it steps the tracker
// over windows holding a NaN and takes the blocks' values on the others),
// tracker and scratch carried from piece to piece, so a lane costs what a
// separate call does: the blocks here of one lane and a pass of its own
// over its NaN windows would cost more. Its extremes go into its row (an
// aged lane's into its own room, its ages into its row of ages).
template <class Side, bool Aged, std::size_t Width>
void SweepLanes<Side, Aged, Width>::alone(Lane& l, std::size_t c0, std::size_t n) {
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

template <class Side, bool Aged, std::size_t Width>
template <std::size_t L>
void SweepLanes<Side, Aged, Width>::fill_group(std::size_t j, std::size_t c0, std::size_t n) {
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
template <class Side, bool Aged, std::size_t Width>
template <std::size_t L>
void SweepLanes<Side, Aged, Width>::hand_out(std::size_t j, const Vec<L>* out, const Vec<L>* ages, std::size_t n) {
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
template <class Side, bool Aged, std::size_t Width>
template <std::size_t L>
void SweepLanes<Side, Aged, Width>::fill_carried(std::size_t j, std::size_t c0, std::size_t n) {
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
template <class Side, bool Aged, std::size_t Width>
std::uint64_t SweepLanes<Side, Aged, Width>::count(Lane& l, double e, std::uint64_t trail) {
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
template <class Side, bool Aged, std::size_t Width>
void SweepLanes<Side, Aged, Width>::fix(Lane& l, std::size_t c0, std::size_t n) {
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

ORVIK_EXTREME_ROWS_SWEEPS()

}  // namespace orvik::indicators::simd_indicators::extreme_rows
