#pragma once
// A lane walk over the lines a call selected. lane_walk::walk writes every
// line the step returns, testing per bar and lane the lines that a lane does
// not write; a step that returns optional lines nobody selected (the common
// call) pays those tests and the stores of the values. Where no lane writes
// any line past the first `Main`, the walk here takes a step that returns
// only those, and the unselected lines cost nothing per bar.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::main_lines {

template <std::size_t Main, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  static_assert(Main < Lines);
  const bool optional = std::ranges::any_of(lines, [](const std::array<double*, Lines>& l) {
    return std::any_of(l.begin() + Main, l.end(), [](const double* p) { return p != nullptr; });
  });
  if (optional) {
    lane_walk::walk<K, R>(taps, lines, states, run, step);
    return;
  }
  lane_walk::LineList<K, Main> main;
  for (std::size_t j = 0; j < K; ++j) std::copy_n(lines[j].begin(), Main, main[j].begin());
  lane_walk::walk<K, R>(taps, main, states, run, [&step](auto& s, const auto& x) {
    const auto all = step(s, x);
    std::array<std::remove_cvref_t<decltype(all[0])>, Main> v;
    std::copy_n(all.begin(), Main, v.begin());
    return v;
  });
}

}  // namespace orvik::indicators::simd_indicators::main_lines
