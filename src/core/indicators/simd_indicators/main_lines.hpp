#pragma once
// A lane walk over the lines a call selected. A walk writes every line the
// step returns, testing per bar and lane the lines that a lane does not
// write; a step that returns optional lines nobody selected (the common
// call) pays those tests and the stores of the values, and its values are
// kept in memory across the tests. Where no lane writes any line past the
// first `Main`, the walk here takes a step that returns only those, and the
// unselected lines cost nothing per bar.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <type_traits>

#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::main_lines {

// A step returning the first Main of `step`'s lines. A type of its own, not
// a lambda of `choose`'s: the walks instantiated for it are then shared by
// every lane count.
template <std::size_t Main, class Step>
struct FirstLines {
  const Step& step;
  template <class S, class X>
  [[gnu::always_inline]] auto operator()(S& s, const X& x) const {
    const auto all = step(s, x);
    std::array<std::remove_cvref_t<decltype(all[0])>, Main> v;
    std::copy_n(all.begin(), Main, v.begin());
    return v;
  }
};

// Calls walk(lines, step), or walk(the first Main lines, step returning
// only theirs) where no lane writes a line past them. `walk` is any walk
// taking a line list and a step (lane_walk::walk, ema_simd::walk).
template <std::size_t Main, std::size_t K, std::size_t Lines, class Step, class Walk>
void choose(const lane_walk::LineList<K, Lines>& lines, Step&& step, Walk&& walk) {
  static_assert(Main < Lines);
  const bool optional = std::ranges::any_of(lines, [](const std::array<double*, Lines>& l) {
    return std::any_of(l.begin() + Main, l.end(), [](const double* p) { return p != nullptr; });
  });
  if (optional) {
    walk(lines, step);
    return;
  }
  lane_walk::LineList<K, Main> main;
  for (std::size_t j = 0; j < K; ++j) std::copy_n(lines[j].begin(), Main, main[j].begin());
  walk(main, FirstLines<Main, std::remove_cvref_t<Step>>{step});
}

// lane_walk::walk over the lines a call selected.
template <std::size_t Main, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  choose<Main>(lines, step, [&](const auto& selected, auto&& selected_step) {
    lane_walk::walk<K, R>(taps, selected, states, run, selected_step);
  });
}

// lane_walk::watched over the lines a call selected.
template <std::size_t Main, class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines,
          class Step>
void watched(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
             std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  choose<Main>(lines, step, [&](const auto& selected, auto&& selected_step) {
    lane_walk::watched<W, K, R>(taps, selected, states, run, selected_step);
  });
}

}  // namespace orvik::indicators::simd_indicators::main_lines
