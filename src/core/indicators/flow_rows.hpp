#pragma once
// The rows a money flow's loop reads (chaikinmf's, mfi's): what each bar puts
// into the sums, formed a block at a time before the loop runs the block,
// four bars to an operation, and read there by the loop and by the watch of
// its sums alike (window_watch.hpp, whose magnitudes are then a row of
// their own). Formed in the loop, a bar's term was formed twice (once more
// for the watch, four at a time) and its division, the most of the bar,
// stood alone; and the window, a ring the loop wrote and then read back,
// made a window taken afresh at every bar (one of three or fewer values)
// wait on the store of the bar before.
//
// Cells 0 .. p − 1 of a row hold the window before the block (p bars,
// oldest first), cell p + i bar i of the block: a bar's leaving value lies
// p cells before its entering one, and a window is taken afresh from cells
// that lie where the loop reads them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "numeric/lanes.hpp"

namespace orvik::indicators::flow_rows {

// Bars a block holds beside the window before it, at the least: a block
// runs through one decision of the watch (window_watch::run), whose set-up
// it pays once.
inline constexpr std::size_t kBlock = 2048;

// The bars of a block of a run of `run` bars over windows of p: at least
// the window, so that carrying the window on to the next block costs at most
// a copy a bar; at most the run.
inline std::size_t block_of(std::uint64_t p, std::size_t run) {
  return std::min<std::size_t>(std::max<std::size_t>(kBlock, p), run);
}

// A row's cells: written before they are read, so not cleared.
template <class T>
std::unique_ptr<T[]> cells(std::size_t n) {
  return std::make_unique_for_overwrite<T[]>(n);
}

// After a block of `len` bars (at least p, but for the run's last): its
// last p cells to the front, the window before the next block.
template <class T>
void slide(T* row, std::uint64_t p, std::size_t len) {
  std::copy(row + len, row + len + p, row);
}

// Four bars of two values, a and b, as four pairs {a, b} from `at` on
// (lane vectors of one pair each).
template <class Pair>
inline void store_pairs(const numeric::Quad& a, const numeric::Quad& b, Pair* at) {
  static_assert(sizeof(Pair) == sizeof(numeric::v2d));
#ifdef __AVX__
  // Interleaved within each half first, then the halves crossed: four
  // shuffles, where the two crossing interleaves took six.
  const numeric::v4d even = __builtin_shufflevector(a.v, b.v, 0, 4, 2, 6);
  const numeric::v4d odd = __builtin_shufflevector(a.v, b.v, 1, 5, 3, 7);
  const numeric::v4d lo = __builtin_ia32_vperm2f128_pd256(even, odd, 0x20);
  const numeric::v4d hi = __builtin_ia32_vperm2f128_pd256(even, odd, 0x31);
  std::memcpy(static_cast<void*>(at), &lo, sizeof lo);
  std::memcpy(static_cast<void*>(at + 2), &hi, sizeof hi);
#else
  at[0].p[0] = __builtin_shufflevector(a.p[0], b.p[0], 0, 2);
  at[1].p[0] = __builtin_shufflevector(a.p[0], b.p[0], 1, 3);
  at[2].p[0] = __builtin_shufflevector(a.p[1], b.p[1], 0, 2);
  at[3].p[0] = __builtin_shufflevector(a.p[1], b.p[1], 1, 3);
#endif
}

// The inverse: four pairs from `at` on (lane vectors of one pair each) as
// the four bars of a and of b.
template <class Pair>
inline void load_pairs(const Pair* at, numeric::Quad& a, numeric::Quad& b) {
  static_assert(sizeof(Pair) == sizeof(numeric::v2d));
#ifdef __AVX__
  numeric::v4d lo, hi;
  std::memcpy(&lo, static_cast<const void*>(at), sizeof lo);
  std::memcpy(&hi, static_cast<const void*>(at + 2), sizeof hi);
  a.v = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
  b.v = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
#else
  a.p[0] = __builtin_shufflevector(at[0].p[0], at[1].p[0], 0, 2);
  b.p[0] = __builtin_shufflevector(at[0].p[0], at[1].p[0], 1, 3);
  a.p[1] = __builtin_shufflevector(at[2].p[0], at[3].p[0], 0, 2);
  b.p[1] = __builtin_shufflevector(at[2].p[0], at[3].p[0], 1, 3);
#endif
}

// out[t] = f(a, b) for each pair {a, b} of row[0 .. n), four bars to an
// operation (f over double and numeric::Quad alike): a line's value from
// sums the loop left in a row, its division apart from the loop's chain
// and four to an instruction.
template <class F>
[[gnu::always_inline]] inline void each_value(const numeric::Lanes<2>* row, std::size_t n, double* out, F&& f) {
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    numeric::Quad a, b;
    load_pairs(row + t, a, b);
    f(a, b).store(out + t);
  }
  for (; t < n; ++t) out[t] = f(row[t].p[0][0], row[t].p[0][1]);
}

}  // namespace orvik::indicators::flow_rows
