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

}  // namespace orvik::indicators::simd_indicators::window_history
