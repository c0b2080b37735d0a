#pragma once
// The windows of a pass of a pair of lanes (or a lone lane) over two series
// of a ring each, for the asset lanes of the two-sum money flows (chaikinmf,
// mfi): the lanes' rings gathered oldest first into p lane vectors a series
// that share one position, stepped as the one-series step steps its ring,
// and scattered back in each ring's own phase.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::pair_windows {

template <std::size_t G>
struct Windows {
  std::array<std::vector<Lanes<G>>, 2> series;
  explicit Windows(std::uint64_t period) : series{std::vector<Lanes<G>>(period), std::vector<Lanes<G>>(period)} {}
  std::uint64_t period() const { return series[0].size(); }

  // From the rings whose oldest slots are index(j): get(j, slot, i), lane j's
  // value of series i in a slot.
  template <class Index, class Get>
  void gather(Index&& index, Get&& get) {
    const std::uint64_t p = period();
    for (std::uint64_t k = 0; k < p; ++k) {
      const std::uint64_t a = window_age::slot_back(index(0), p, p - 1 - k);
      const std::uint64_t b = window_age::slot_back(index(G - 1), p, p - 1 - k);
      for (std::size_t i = 0; i < 2; ++i) {
        series[i][k].p[0][0] = get(0, a, i);
        series[i][k].p[0][1] = get(G - 1, b, i);
      }
    }
  }

  // Lane j's windows, their oldest at `at`, back into its ring after a run
  // of `run` bars: put(slot, a, b) from the slot the run left oldest on.
  template <class Ring, class Put>
  void scatter(std::size_t j, std::uint64_t at, Ring& ring, std::uint64_t run, Put&& put) const {
    const std::uint64_t p = period();
    ring.move_on(run);
    std::uint64_t slot = ring.index;
    for (std::uint64_t k = 0; k < p; ++k) {
      put(slot, series[0][at].p[0][j], series[1][at].p[0][j]);
      if (++slot == p) slot = 0;
      if (++at == p) at = 0;
    }
  }
};

// The sums of the lanes in `fresh` taken afresh from their windows (of p
// slots, the oldest at `at`) as the one-series step takes its own: from 0.0,
// oldest first. A lone lane keeps its sums in both halves.
// Each lane by its constant index, into sums held apart from the lanes'
// own: a lane written through an index the compiler does not know went to
// the stack, and the next bar's vector load waited for the scalar store
// (most of a bar's cost where a short window is taken afresh at every bar).
template <std::size_t G>
[[gnu::always_inline]] inline void afresh(std::array<Lanes<G>*, 2> sums, const std::array<const Lanes<G>*, 2>& window,
                                          std::uint64_t p, std::uint64_t at, unsigned fresh) {
  Lanes<G> a = *sums[0], b = *sums[1];
  const auto lane = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) __attribute__((always_inline)) {
    if (((fresh >> J) & 1u) == 0) return;
    double x = 0.0, y = 0.0;
    for (std::uint64_t k = 0, i = at; k < p; ++k, i = i + 1 == p ? 0 : i + 1) {
      x = x + window[0][i].p[0][J];
      y = y + window[1][i].p[0][J];
    }
    a.p[0][J] = x;
    b.p[0][J] = y;
  };
  [&]<std::size_t... J>(std::index_sequence<J...>) {
    (lane(std::integral_constant<std::size_t, J>{}), ...);
  }(std::make_index_sequence<G>{});
  if constexpr (G == 1) {
    a.p[0][1] = a.p[0][0];
    b.p[0][1] = b.p[0][0];
  }
  *sums[0] = a;
  *sums[1] = b;
}

// f(j) for each lane j of a pass, as an array: what each lane's watch reads
// (window_watch::run, a window a lane), of a type without a default.
template <std::size_t G, class F>
auto each_lane(F&& f) {
  return [&]<std::size_t... J>(std::index_sequence<J...>) { return std::array{f(J)...}; }(std::make_index_sequence<G>{});
}

// A pass's bars [0, bars) through the decisions of its lanes' windows
// (window_watch::run, a window of p values a lane, lane j's watch in
// states[j]->watch, its magnitudes[j]): step(x, t, fresh) runs bar t, the
// sums of the lanes in `fresh` taken afresh after it.
template <std::size_t G, class S, class State, class Magnitudes, class Step>
S run(S x, State* const* states, std::uint64_t p, std::size_t bars, const Magnitudes& magnitudes, const Step& step) {
  std::array<window_watch::Watch*, G> watches;
  std::array<std::uint64_t, G> spans;
  for (std::size_t j = 0; j < G; ++j) {
    watches[j] = &states[j]->watch;
    spans[j] = p;
  }
  const auto plain = [=](S s, std::size_t from, std::size_t to) {
    for (std::size_t t = from; t < to; ++t) s = step(s, t, 0);
    return s;
  };
  const auto careful = [=](S s, std::size_t t, unsigned fresh) { return step(s, t, fresh); };
  return window_watch::run<G>(x, watches, spans, bars, magnitudes, plain, careful);
}

}  // namespace orvik::indicators::simd_indicators::pair_windows
