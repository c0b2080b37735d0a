#pragma once
// The one-series loop of a simple moving average's running sum, for the
// indicators built on it (sma, dpo, smaenvelope, qstick, md): the sum of the
// last p terms moves by the sma step (the entering term less the leaving one,
// then added), and is taken afresh from its window, as the seed adds it (from
// 0.0, oldest first), where a term far larger than the rest has left it
// (window_watch.hpp). Included by the cores' .cpp files only: its loop is
// instantiated where the indicator's arithmetic is compiled.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::window_sum {

// Cells [0, n) of a running sum of p terms: term(i) is term i of the series
// from the window before the run on (terms 0 .. p − 1 the window the sum
// holds), four(i) terms i .. i + 3 as a Quad; cell j takes in term p + j and
// gives back term j, and put(j, mean) writes its lines from the mean (the
// sum times `multiplier`). Returns the sum after the last cell; `watch`
// follows it. The callables go by value into the careful bars (which the
// compiler may leave out of line), so they should hold what they read by
// value (pointers, factors), not by reference.
template <class Term, class Four, class Put>
[[gnu::always_inline]] inline double run(double sum, double multiplier, std::uint64_t p, std::size_t n,
                                         window_watch::Watch& watch, Term term, Four four, Put put) {
  window_watch::Tracker w = window_watch::Tracker::start(watch, p);
  sum = window_watch::walk(
      sum, w, n, [&](std::size_t i) __attribute__((always_inline)) { return numeric::abs(four(p + i)); },
      [&](std::ptrdiff_t i) __attribute__((always_inline)) { return std::fabs(term(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + i))); },
      [&](double s, std::size_t i) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (std::size_t j = i; j < i + 4; ++j) put(j, sma::step(s, term(p + j), term(j), multiplier));
        return s;
      },
      [=](double s, std::size_t j, bool fresh) {
        if (fresh) {
          s = 0.0;
          for (std::uint64_t k = 1; k <= p; ++k) s = s + term(j + k);
          put(j, multiplier * s);
        } else {
          put(j, sma::step(s, term(p + j), term(j), multiplier));
        }
        return s;
      });
  watch = w.stop(n);
  return sum;
}

// The watch of a sum just taken from terms term(0) .. term(p − 1).
template <class Term>
window_watch::Watch seeded(std::uint64_t p, Term term) {
  return window_watch::seeded(p, [&](std::int64_t k) { return std::fabs(term(static_cast<std::size_t>(k))); });
}

}  // namespace orvik::indicators::window_sum
