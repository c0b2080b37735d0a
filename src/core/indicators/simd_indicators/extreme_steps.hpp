#pragma once
// Rolling-extreme trackers stepped bar by bar in lanes: K trackers of one
// side (extreme_states.hpp) take a bar's K values together, and only a lane
// whose extreme leaves its window is rescanned, alone. The step is the
// one-series tracker's (rolling_extreme_state.hpp): a value at least as
// extreme takes over with trail 0, a tie going to the new bar; a tracker
// whose trail reached its span before the bar is rescanned over the bar's
// whole window, its newest extreme winning.
//
// A lane kernel chooses its rescan by the window's length alone: the
// straight scan from the newest value back up to a bound, blocks of 8 with
// the newest value last past it (min_simd::find_min_simd and its mirror).
// On a window without NaN every scan gives its newest extreme, so the bound
// changes nothing but the speed. On one holding a NaN the scans differ, and
// a lane rescans such a window again with the scans its indicator's
// one-series path uses (its rolling_extreme::Scans), so that a lane gives
// the one-series values on any data: the straight scan finds a NaN on its
// way, a window for the blocks is searched for one first.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "indicators/missing_bars.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::extreme_steps {

using rolling_extreme::Found;

// The rescans of one lane kernel: windows of up to `straight` values by the
// straight scan, longer ones by blocks of 8; a window holding a NaN by the
// indicator's one-series scans, `missing`.
struct Rescans {
  std::uint64_t straight = 0;
  rolling_extreme::Scans missing;
};

namespace detail {

// a where m is set, else b, on a pair of doubles or counts, by masks: a
// selection of pairs would go lane by lane through general registers.
template <class V>
[[gnu::always_inline]] inline V blend(const v2m& m, const V& a, const V& b) {
  return std::bit_cast<V>((std::bit_cast<v2m>(a) & m) | (std::bit_cast<v2m>(b) & ~m));
}

// Lane by lane a == b on pairs of 64-bit counts: one instruction where the
// level has it (SSE4.1), else the halves compared and joined.
[[gnu::always_inline]] inline v2m equal(const v2u& a, const v2u& b) {
#ifdef __SSE4_1__
  return a == b;
#else
  using v4i = std::int32_t __attribute__((vector_size(16)));
  const v4i halves = std::bit_cast<v4i>(a) == std::bit_cast<v4i>(b);
  return std::bit_cast<v2m>(halves) & std::bit_cast<v2m>(__builtin_shufflevector(halves, halves, 1, 0, 3, 2));
#endif
}

}  // namespace detail

// The straight scan of `window` (oldest first, at least one value): from the
// newest value back to the oldest, a value replacing the running extreme
// only when strictly beyond it, so that the newest occurrence stays. The
// first (size - 1) mod 4 values one at a time, the rest four a pass: four
// chains of every fourth value, side by side in two pairs, joined at the end
// (the newest position of the chains' extreme). `nan` tells whether the
// window holds a NaN; the result counts only where it does not.
template <class Side>
Found straight(std::span<const double> window, bool& nan) {
  const double* w = window.data();
  std::size_t j = window.size() - 1;
  double e = w[j];
  std::size_t q = j;
  bool holds = e != e;
  for (std::size_t r = j % 4; r > 0; --r) {
    const double v = w[--j];
    holds = holds || v != v;
    if (Side::beyond(v, e)) {
      e = v;
      q = j;
    }
  }
  // Chains over positions j - 4 + k, k = 0 .. 3: pair 0 holds k = 0, 1.
  v2d chain[2] = {{e, e}, {e, e}};
  v2m at[2] = {{std::int64_t(q), std::int64_t(q)}, {std::int64_t(q), std::int64_t(q)}};
  v2m unordered = {0, 0};  // the NaN values passed, lane by lane
  while (j >= 4) {
    j -= 4;
    const v2m from = {std::int64_t(j), std::int64_t(j)};
    for (std::size_t h = 0; h < 2; ++h) {
      v2d v;
      std::memcpy(&v, w + j + 2 * h, sizeof v);
      unordered = unordered - std::bit_cast<v2m>(v != v);
      const v2m take = Side::beyond(v, chain[h]);
      chain[h] = detail::blend(take, v, chain[h]);
      at[h] = detail::blend(take, from + v2m{std::int64_t(2 * h), std::int64_t(2 * h + 1)}, at[h]);
    }
  }
  nan = holds || unordered[0] + unordered[1] != 0;
  for (std::size_t h = 0; h < 2; ++h)
    for (std::size_t k = 0; k < 2; ++k) {
      const double c = chain[h][k];
      const auto a = static_cast<std::size_t>(at[h][k]);
      if (Side::beyond(c, e) || (c == e && a > q)) {
        e = c;
        q = a;
      }
    }
  return {q, e};
}

// The rescan of `window` (its values oldest first, the bar's own last) under
// `r`: (position of its newest extreme, the extreme).
template <class Side>
Found rescan(std::span<const double> window, const Rescans& r) {
  const std::size_t p = window.size();
  if (p <= r.straight) {
    bool nan = false;
    const Found f = straight<Side>(window, nan);
    if (!nan) return f;
  } else if (const auto n = static_cast<std::ptrdiff_t>(p); missing_bars::next_nan(window.data(), 0, n) == n) {
    return rolling_extreme::find_with_newest<Side>(window.first(p - 1), window[p - 1]);
  }
  return rolling_extreme::find<Side>(window, r.missing.width(p));
}

// The series K lanes track: lane l's value of step w at at[l][w]. Over
// option sets (Shared) every lane reads one series at one bar, so a bar is
// read once for the group.
template <std::size_t K, bool Shared>
class LaneSeries {
 public:
  explicit LaneSeries(const std::array<const double*, K>& at) : at_(at) {}

  // Every lane's value `back` bars before step w.
  Lanes<K> bar(std::size_t w, std::size_t back = 0) const {
    if constexpr (Shared) return Lanes<K>::splat(at_[0][w - back]);
    else return Lanes<K>::gather([&](std::size_t l) { return at_[l][w - back]; });
  }

  // Lane l's window of p values ending at step w.
  std::span<const double> window(std::size_t l, std::size_t w, std::size_t p) const {
    return {at_[l] + w + 1 - p, p};
  }

 private:
  std::array<const double*, K> at_;
};

namespace detail {

// The rescans of the lanes of `expired`, in lane order, into extreme[l] and
// trail[l]. Out of line: it runs on few bars, and a kernel whose trackers
// went through a call by reference would keep them in memory on every bar.
template <class Side, std::size_t K, class Window>
[[gnu::noinline]] void rescan_lanes(const Mask<K>& expired, const Rescans& r, Window& window, double* extreme,
                                    std::uint64_t* trail) {
  for (std::size_t l = 0; l < K; ++l) {
    if (!expired.lane(l)) continue;
    const std::span<const double> w = window(l);
    const Found f = rescan<Side>(w, r);
    extreme[l] = f.second;
    trail[l] = w.size() - 1 - f.first;
  }
}

}  // namespace detail

// The window spans of K lanes (a window holds its span + 1 values), as the
// steps read them: the spans as counts, and the lanes whose window is the
// bar alone, which take every value with trail 0 and never rescan.
template <std::size_t K>
struct Spans {
  Counts<K> span = Counts<K>::zero();
  Mask<K> single{};

  explicit Spans(const std::array<std::size_t, K>& spans) {
    for (std::size_t l = 0; l < K; ++l) span.set(l, spans[l]);
    for (std::size_t i = 0; i < Mask<K>::P; ++i) single.p[i] = detail::equal(span.p[i], v2u{0, 0});
  }
};

// One bar of K trackers of one side. Lane l takes x[l], the newest value of
// its window: at least as extreme as the held one, it takes over with trail
// 0, else the trail ages by one. A lane whose trail stood at its span before
// the bar, its extreme leaving with this bar, is rescanned over its window
// (rescan), in lane order, window(l) being lane l's. The trails are
// compared, aged and cleared as 64-bit counts.
template <class Side, std::size_t K, class Window>
[[gnu::always_inline]] inline void step(extreme_states::SimdState<Side, K>& s, const Lanes<K>& x,
                                        const Spans<K>& spans, const Rescans& r, Window&& window) {
  constexpr std::size_t P = Lanes<K>::P;
  const v2u one = {1, 1};
  Mask<K> expired;
  for (std::size_t i = 0; i < P; ++i) {
    const v2u trail = s.trail.p[i];
    expired.p[i] = detail::equal(trail, spans.span.p[i]) & ~spans.single.p[i];
    const v2m take = Side::at_least(x.p[i], s.extreme.p[i]) | spans.single.p[i];
    s.extreme.p[i] = detail::blend(take, x.p[i], s.extreme.p[i]);
    // Aged where it did not expire, cleared where the value took over.
    s.trail.p[i] = (trail + (one & ~std::bit_cast<v2u>(expired.p[i]))) & ~std::bit_cast<v2u>(take);
  }
  if (any_set(expired)) [[unlikely]] {
    alignas(16) std::array<double, 2 * P> extreme{};
    alignas(16) std::array<std::uint64_t, 2 * P> trail{};
    detail::rescan_lanes<Side, K>(expired, r, window, extreme.data(), trail.data());
    for (std::size_t i = 0; i < P; ++i) {
      v2d e;
      v2u t;
      std::memcpy(&e, extreme.data() + 2 * i, sizeof e);
      std::memcpy(&t, trail.data() + 2 * i, sizeof t);
      s.extreme.p[i] = detail::blend(expired.p[i], e, s.extreme.p[i]);
      s.trail.p[i] = detail::blend(expired.p[i], t, s.trail.p[i]);
    }
  }
}

}  // namespace orvik::indicators::simd_indicators::extreme_steps
