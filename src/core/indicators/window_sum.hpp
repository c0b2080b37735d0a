#pragma once
// The one-series loop of a simple moving average's running sum, for the
// indicators built on it (sma, dpo, smaenvelope, qstick, md): the sum of the
// last p terms moves by the sma step (the entering term less the leaving one,
// then added), and is taken afresh from its window, as the seed adds it (from
// 0.0, oldest first), where a term far larger than the rest has left it
// (window_watch.hpp). Included by the cores' .cpp files only: its loop is
// instantiated where the indicator's arithmetic is compiled.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::window_sum {

// Cells [from, to) of `run`, each summed afresh from its window of `span`
// terms (a count, or a constant: window_watch::by_span); the last sum.
// Where `scaling` is given, it finds the scale of the terms the cells take
// in (term span + j of cell j).
template <class Span, class Term, class Put, class... Scaling>
[[gnu::always_inline]] inline double afresh(double s, Span span, std::size_t from, std::size_t to, double multiplier,
                                            const Term& term, const Put& put, Scaling&... scaling) {
  const std::uint64_t count = span;
  for (std::size_t j = from; j < to; ++j) {
    s = 0.0;
    window_watch::afresh_each(1, count + 1, [&](std::uint64_t k) { s = s + term(j + k); });
    (scaling.add(term(j + count)), ...);
    put(j, multiplier * s);
  }
  return s;
}

// Cells [from, to) of `run` over a series' values, each summed afresh from
// its window of Span (1 .. kShort) values, four cells to an operation, each
// lane its cell's sum added as `afresh` adds it: a cell at a time, the
// additions of cells that wait on no other filled what a core issues. The
// last sum; `numbers`, whether every sum was one (not NaN). Cold: the
// values come from memory (a lane of assets), and are asked for ahead.
template <std::uint64_t Span, bool Cold, class Put>
[[gnu::always_inline]] inline double afresh_fours(double s, std::size_t from, std::size_t to, double multiplier,
                                                  const double* values, const Put& put, bool& numbers) {
  using numeric::Quad;
  const Quad zero = Quad::splat(0.0);
  auto all = zero == zero;
  bool nan = false;
  std::size_t j = from;
  if (to - from >= 4) {
    Quad sums = zero;
    for (; j + 4 <= to; j += 4) {
      // One stream of reads four bars an operation outruns the prefetchers
      // over a series that is not in the cache; over one that is, the same
      // fetches cost more than they save.
      if constexpr (Cold) __builtin_prefetch(values + j + window_watch::kFetchAhead);
      sums = zero;
#pragma GCC unroll 4
      for (std::uint64_t k = 1; k <= Span; ++k) sums = sums + Quad::load(values + j + k);
      all = all & (sums == sums);
      put(j, Quad::splat(multiplier) * sums);
    }
    s = sums[3];
  }
  for (; j < to; ++j) {
    s = 0.0;
#pragma GCC unroll 4
    for (std::uint64_t k = 1; k <= Span; ++k) s = s + values[j + k];
    nan = nan || s != s;
    put(j, multiplier * s);
  }
  numbers = !nan && window_watch::detail::four_bits(all) == 15u;
  return s;
}

// A line's cells from `at` on: one value (a double) or four (a Quad), for a
// put that takes either.
[[gnu::always_inline]] inline void store(double* at, double v) { *at = v; }
[[gnu::always_inline]] inline void store(double* at, const numeric::Quad& v) { v.store(at); }
// x as the put's mean comes: a double, or a Quad of four.
template <class T>
[[gnu::always_inline]] inline T splat(double x) {
  if constexpr (std::is_same_v<T, double>) return x;
  else return T::splat(x);
}
// A series' value at `at`, or four from it, as the put's mean comes.
template <class T>
[[gnu::always_inline]] inline T load(const double* at) {
  if constexpr (std::is_same_v<T, double>) return *at;
  else return T::load(at);
}

// Cells [0, n) of a running sum of p terms: term(i) is term i of the series
// from the window before the run on (terms 0 .. p − 1 the window the sum
// holds; a `Series` where the terms are a series' values; a term that can
// say so gives the watch its magnitudes from term p on as
// `magnitudes(p)`, window_watch::of); cell j takes in term p + j and gives back term j, and put(j, mean)
// writes its lines from the mean (the sum times `multiplier`). Returns the
// sum after the last cell; `watch` follows it.
template <class Term, class Put>
[[gnu::always_inline]] inline double run(double sum, double multiplier, std::uint64_t p, std::size_t n,
                                         window_watch::Watch& watch, Term term, Put put) {
  // By value: a factor read through a reference is loaded again after every
  // output store, which may alias it.
  // Each loop finds the scale of the terms it takes in as it runs, where
  // the decisions ask for it (window_watch::Seen): the terms are the
  // window's magnitudes.
  const auto plain = [=]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
    if constexpr (sizeof...(Seen) != 0 && requires { term.values; }) {
      // Terms that lie in a series have their scale found four at a time,
      // one load and three operations for four bars: found a term at a time
      // (four operations each), the loop's bars, which wait on the sum's
      // additions, had the scale's operations beside them at the limit of
      // what a core issues.
      window_watch::Scaling scaling;
      const double* const entering = term.values + p;
      std::size_t j = from;
      for (; j + 4 <= to; j += 4) {
        scaling.add(numeric::abs(numeric::Quad::load(entering + j)));
        if constexpr (std::is_invocable_v<const Put&, std::size_t, const numeric::Quad&>) {
          // Four bars' sums in a row, then their means and lines four to an
          // operation (each lane the bar's own operations): a bar at a time,
          // the lines' stores and their arithmetic bounded a loop whose
          // chain of sums leaves room for them.
          std::array<double, 4> sums;
#pragma GCC unroll 4
          for (std::size_t b = 0; b < 4; ++b) {
            s = (entering[j + b] - term(j + b)) + s;  // sma::step's sum
            sums[b] = s;
          }
          put(j, numeric::Quad::splat(multiplier) * numeric::quad_of(sums));
        } else {
#pragma GCC unroll 4
          for (std::size_t b = 0; b < 4; ++b) put(j + b, sma::step(s, entering[j + b], term(j + b), multiplier));
        }
      }
      for (; j < to; ++j) {
        scaling.add(std::fabs(entering[j]));
        put(j, sma::step(s, entering[j], term(j), multiplier));
      }
      (seen.set(0, scaling.scale()), ...);
      return s;
    }
    [[maybe_unused]] window_watch::PairScaling scaling;
    for (std::size_t j = from; j < to; ++j) {
      const double entering = term(p + j);
      if constexpr (sizeof...(Seen) != 0) scaling.add(entering);
      put(j, sma::step(s, entering, term(j), multiplier));
    }
    (seen.set(0, scaling.scale()), ...);
    return s;
  };
  // A cell taken afresh takes the whole sum from its window (AllAfresh).
  const auto careful = window_watch::AllAfresh{[=]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::PairScaling scaling;
    bool fours = false, numbers = false;
    s = window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
      if constexpr (!std::is_integral_v<decltype(span)> && requires { term.values; } &&
                    std::is_invocable_v<const Put&, std::size_t, const numeric::Quad&>) {
        fours = true;
        constexpr std::uint64_t kSpan = decltype(span)::value;
        return term.cold ? afresh_fours<kSpan, true>(s, from, to, multiplier, term.values, put, numbers)
                         : afresh_fours<kSpan, false>(s, from, to, multiplier, term.values, put, numbers);
      } else if constexpr (sizeof...(Seen) != 0) {
        return afresh(s, span, from, to, multiplier, term, put, scaling);
      } else {
        return afresh(s, span, from, to, multiplier, term, put);
      }
    });
    // Sums of a window summed afresh at every bar that are all numbers took
    // in no NaN, all its decision asks of them (Scale::without_nan); where
    // one is NaN the decision finds the scale itself.
    if (!fours) (seen.set(0, scaling.scale()), ...);
    else if (numbers) (seen.set(0, window_watch::Scale::without_nan()), ...);
    return s;
  }};
  constexpr auto kAfter = window_watch::Order::after;
  if constexpr (requires { term.values; })
    return window_watch::run<kAfter>(sum, watch, p, n, window_watch::Values{term.values + p}, plain, careful);
  else if constexpr (requires { term.magnitudes(p); })
    return window_watch::run<kAfter>(sum, watch, p, n, term.magnitudes(p), plain, careful);
  else
    return window_watch::run<kAfter>(
        sum, watch, p, n,
        [&](std::int64_t i) { return std::fabs(term(static_cast<std::size_t>(static_cast<std::int64_t>(p) + i))); },
        plain, careful);
}

// The terms of a sum that are a series' values, read where they lie;
// `cold` where they come from memory (a lane no lane before it read).
struct Series {
  const double* values;
  bool cold = false;
  double operator()(std::size_t i) const { return values[i]; }
};

// The watch of a sum just taken from terms term(0) .. term(p − 1).
template <class Term>
window_watch::Watch seeded(std::uint64_t p, Term term) {
  return window_watch::seeded(p, [&](std::int64_t k) { return std::fabs(term(static_cast<std::size_t>(k))); });
}

}  // namespace orvik::indicators::window_sum
