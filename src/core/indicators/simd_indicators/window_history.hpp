#pragma once
// A window kept as a linear history instead of a ring, for lane kernels whose
// step moves running sums by the value entering and the values some bars
// back (ultosc, vortex). A ring read in time order fills the front; each
// block of bars is written after it, so the value p bars before entry t sits
// at t − p, with no wrapping and one position for every lane of a pass; after
// a block the newest `capacity` entries slide to the front. A block is at
// least as long as the window, so sliding costs at most one copy per bar.
//
// The entries are doubles (a history one lane group shares, in the option-set
// kernels) or lane vectors (one per pass of lanes, in the asset kernels).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::window_history {

// The fewest bars of a block.
inline constexpr std::size_t kBlock = 1024;

template <class E, std::size_t S>
struct History {
  std::uint64_t capacity;
  std::size_t block;
  std::array<std::vector<E>, S> series;  // capacity + block entries each

  History(std::uint64_t capacity, std::size_t run)
      : capacity(capacity), block(std::min<std::size_t>(std::max<std::size_t>(kBlock, capacity), run)) {
    for (auto& s : series) s.resize(capacity + block);
  }

  // Where series s of the current block starts; the entry p bars before
  // entry t of the block is at t − p from here (p at most the capacity).
  E* block_of(std::size_t s) { return series[s].data() + capacity; }

  // After a block of `bars` bars: its newest `capacity` entries to the front.
  void slide(std::size_t bars) {
    for (auto& s : series) std::memmove(s.data(), s.data() + bars, capacity * sizeof(E));
  }

  // The k-th oldest of the newest `p` entries (after the last slide).
  const E& recent(std::size_t s, std::uint64_t p, std::uint64_t k) const { return series[s][capacity - p + k]; }
};

// The slot of a full ring of `capacity` slots that holds its k-th oldest
// value, the oldest being at `index`.
inline std::uint64_t oldest_plus(std::uint64_t index, std::uint64_t k, std::uint64_t capacity) {
  return k < capacity - index ? index + k : k - (capacity - index);
}

// Where a full ring's oldest value stands after `run` more bars: the
// one-series step writes one slot per bar, so its phase moves on by `run`.
inline std::uint64_t after(std::uint64_t index, std::uint64_t run, std::uint64_t capacity) {
  return oldest_plus(index, run % capacity, capacity);
}

// Bars from .. from + n − 1 of a pass of G lanes: step(r, t, x) advances the
// pass's running record r by bar from + t, whose values of every input series
// are x (x[k] from in[k]), and returns the bar's value of every output line,
// stored where the line is not null. A pair takes two bars at a time, as
// lane_walk::walk does: one 16-byte load holds a lane's two bars and two
// shuffles make a pair per bar (and back for the stores), which halves the
// loads and stores of a step that is only a few operations per series. The
// record is passed by value and returned: held by reference it would live in
// memory, and every store into a history of lane vectors would force it to
// be reloaded. The loops over series are unrolled (left as loops they keep
// every bar's values in memory), and the whole loop must be inlined with its
// step for the same reason.
template <std::size_t G, std::size_t I, std::size_t O, class R, class Step>
[[gnu::always_inline]] inline R pass_bars(R r, const std::array<std::array<const double*, G>, I>& in,
                   const std::array<std::array<double*, G>, O>& out, std::size_t from, std::size_t n, Step&& step) {
  using T = Lanes<G>;
  std::array<bool, O> on;
  for (std::size_t k = 0; k < O; ++k) on[k] = out[k][0] != nullptr;
  std::size_t t = 0;
  if constexpr (G == 2) {
    for (; t + 2 <= n; t += 2) {
      const std::size_t i = from + t;
      std::array<T, I> now, next;
#pragma GCC unroll 8
      for (std::size_t k = 0; k < I; ++k) {
        const v2d a = Lanes<2>::load(in[k][0] + i).p[0], b = Lanes<2>::load(in[k][1] + i).p[0];
        now[k].p[0] = __builtin_shufflevector(a, b, 0, 2);
        next[k].p[0] = __builtin_shufflevector(a, b, 1, 3);
      }
      const std::array<T, O> first = step(r, t, now);
      const std::array<T, O> second = step(r, t + 1, next);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < O; ++k) {
        if (!on[k]) continue;
        Lanes<2> lane0, lane1;
        lane0.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 0, 2);
        lane1.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 1, 3);
        lane0.store(out[k][0] + i);
        lane1.store(out[k][1] + i);
      }
    }
  }
  for (; t < n; ++t) {
    const std::size_t i = from + t;
    std::array<T, I> x;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < I; ++k) x[k].p[0] = v2d{in[k][0][i], in[k][G - 1][i]};
    const std::array<T, O> v = step(r, t, x);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < O; ++k)
      if (on[k])
        for (std::size_t g = 0; g < G; ++g) out[k][g][i] = v[k].p[0][g];
  }
  return r;
}

}  // namespace orvik::indicators::simd_indicators::window_history
