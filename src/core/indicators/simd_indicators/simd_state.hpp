#pragma once
// The lane-parallel form of K records of a core state: each field a lane
// vector whose lane l belongs to the l-th record. A frame that seeds its
// lanes side by side builds one over the warm-ups (the indicator's
// `init_state`) and takes the K records from it; the same gather and
// scatter serve any code that holds K records together. Lives for one seed
// or one run; never saved.
//
// An indicator's SimdState<K> derives from Gathered<K, State, SimdState<K>>
// and lists its Lanes<K> members once, in `fields(r)`, a static template
// that ties the same members of a record r of either type (the lane form's
// names are the core state's).
#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <utility>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::simd_state {

// f(a_i, b_i) for the i-th members of two tuples of one size.
template <class A, class B, class F>
void each_field(A&& a, B&& b, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(a), std::get<I>(b)), ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<A>>>{});
}

template <std::size_t K, class State, class Self>
struct Gathered {
  // Lane l from the l-th record, l = 0 .. K - 1; records past the K-th are
  // not read. A list shorter than K is a broken group.
  static Self make(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer records than lanes to gather");
    Self s;
    for (std::size_t l = 0; l < K; ++l)
      each_field(Self::fields(s), Self::fields(*states[l]), [&](auto& lane, double v) { lane.set(l, v); });
    return s;
  }

  // Lane l into the l-th record, in lane order; records past the K-th keep
  // their values. A list shorter than K gets the lanes it has, then the
  // broken group stops the call.
  void write_states(std::span<State* const> states) const {
    for (std::size_t l = 0; l < K; ++l) {
      ORVIK_ASSERT(l < states.size(), "fewer records than lanes to write back");
      each_field(Self::fields(self()), Self::fields(*states[l]), [&](const auto& lane, double& v) { v = lane[l]; });
    }
  }

  // The K records by value, record l from lane l.
  std::array<State, K> to_states() const {
    std::array<State, K> out{};
    for (std::size_t l = 0; l < K; ++l)
      each_field(Self::fields(self()), Self::fields(out[l]), [&](const auto& lane, double& v) { v = lane[l]; });
    return out;
  }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
};

// Lane l's series of K: what a seeding over K series reads side by side,
// value j of every lane before value j + 1 of any.
template <std::size_t K>
using Series = std::span<const std::span<const double>, K>;

// Value j of every lane's series.
template <std::size_t K>
Lanes<K> value_at(Series<K> series, std::size_t j) {
  return Lanes<K>::gather([&](std::size_t l) { return series[l][j]; });
}

// The K lanes of an S<K> (a SimdState) seeded four at a time: seed(s, group)
// seeds the S<4> s over the four series of its group, whose two pairs of
// chains overlap. All sixteen at once would hold more vectors than the
// processor has registers and store and reload them at every value: slower
// than sixteen one-series seeds.
template <template <std::size_t> class S, std::size_t K, class Seed>
S<K> seeded(Series<K> series, Seed&& seed) {
  constexpr std::size_t G = K < 4 ? K : 4;
  S<K> all;
  for (std::size_t q = 0; q < K; q += G) {
    S<G> group;
    seed(group, Series<G>(series.data() + q, G));
    each_field(S<K>::fields(all), S<G>::fields(group), [&](auto& lanes, const auto& part) {
      for (std::size_t i = 0; i < Lanes<G>::P; ++i) lanes.p[q / 2 + i] = part.p[i];
    });
  }
  return all;
}

}  // namespace orvik::indicators::simd_indicators::simd_state
