#pragma once
// The windows of a pass of a pair of lanes (or a lone lane) over two series
// of a ring each, for the asset lanes of the two-sum money flows (chaikinmf,
// mfi): the lanes' rings gathered oldest first into p lane vectors a series
// that share one position, stepped as the one-series step steps its ring,
// and scattered back in each ring's own phase.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_age.hpp"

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

  // Lane j's windows, their oldest at `at`, back into its ring from its
  // oldest slot `slot` on: put(slot, a, b).
  template <class Put>
  void scatter(std::size_t j, std::uint64_t at, std::uint64_t slot, Put&& put) const {
    const std::uint64_t p = period();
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
template <std::size_t G>
[[gnu::always_inline]] inline void afresh(std::array<Lanes<G>*, 2> sums, const std::array<const Lanes<G>*, 2>& window,
                                          std::uint64_t p, std::uint64_t at, unsigned fresh) {
  for (std::size_t j = 0; j < G; ++j) {
    if (((fresh >> j) & 1u) == 0) continue;
    double a = 0.0, b = 0.0;
    for (std::uint64_t k = 0, i = at; k < p; ++k, i = i + 1 == p ? 0 : i + 1) {
      a = a + window[0][i].p[0][j];
      b = b + window[1][i].p[0][j];
    }
    sums[0]->p[0][j] = a;
    sums[1]->p[0][j] = b;
  }
  if constexpr (G == 1)
    for (Lanes<G>* s : sums) s->p[0][1] = s->p[0][0];
}

// f(j) for each lane j of a pass, as an array: what each lane's watch reads
// (window_watch::run, a window a lane), of a type without a default.
template <std::size_t G, class F>
auto each_lane(F&& f) {
  return [&]<std::size_t... J>(std::index_sequence<J...>) { return std::array{f(J)...}; }(std::make_index_sequence<G>{});
}

}  // namespace orvik::indicators::simd_indicators::pair_windows
