#pragma once
// A pair of lanes to and from doubles, for the kernels that walk their lanes
// two at a time with a state of their own (cybercycle, hilberttransform and
// those that embed them), and a group's lanes to their lines.
#include <array>
#include <cstddef>
#include <utility>

#include "numeric/lanes.hpp"

namespace orvik::numeric::lane_pairs {

// Lanes a and b (the same for a lone lane) of a pair, from two doubles.
template <std::size_t G>
inline Lanes<G> pair(double a, double b) {
  if constexpr (G == 1) return Lanes<1>{{v2d{a, 0.0}}};
  else return Lanes<G>{{v2d{a, b}}};
}

// The lane mask of a pair (of a lone lane: b is not read), from two flags.
template <std::size_t G>
inline Mask<G> mask(bool a, bool b) {
  Mask<G> m;
  m.p[0] = v2m{a ? -1 : 0, G == 2 && b ? -1 : 0};
  return m;
}

// Lane 0 of a pair to a[t], lane 1 (when there is one) to b[t]. The lanes
// are read from a copy with constant indexes: a subscript that is not a
// constant where it is written keeps the vector, and with it the value the
// step carries from bar to bar, in memory.
template <std::size_t G>
[[gnu::always_inline]] inline void put(const Lanes<G>& v, double* a, double* b, std::size_t t) {
  const v2d p = v.p[0];
  a[t] = p[0];
  if constexpr (G == 2) b[t] = p[1];
}

// Lane g of v to out[g][t] for every lane of a group, every subscript a
// constant, as in put.
template <std::size_t G>
[[gnu::always_inline]] inline void put_lanes(const Lanes<G>& v, const std::array<double*, G>& out, std::size_t t) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out[I][t] = v.p[I / 2][I % 2]), ...);
  }(std::make_index_sequence<G>{});
}

}  // namespace orvik::numeric::lane_pairs
