#pragma once
// Lane kernels whose state keeps a ring of values the kernel itself computes
// (cvi, trvi, mass: an average or a ratio `period` bars back). The lane walk
// (lane_walk.hpp) carries records of fixed size only, so these kernels walk a
// run the same way by hand: one 128-bit pair of lanes at a time over the
// whole run (a lone lane as plain doubles), the pair's series read from two
// pointers, its two rings read and written in place, each at its own
// position. No ring is re-laid: a ring comes back in the layout the
// one-series step leaves, so a lane's saved state is the one-series state,
// text for text, and rings of other capacities (option sets) need nothing
// extra.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"

namespace orvik::indicators::simd_indicators::ring_pass {

using ring_buffer::single_buffer::generic_buffer::Buffer;

// The lanes of one pass and their number type: a pair, or one plain double.
template <std::size_t K>
inline constexpr std::size_t kWidth = K == 1 ? 1 : 2;
template <std::size_t G>
using Pass = std::conditional_t<G == 1, double, Lanes<2>>;

template <std::size_t G>
inline Pass<G> make(const std::array<double, G>& x) {
  if constexpr (G == 1) {
    return x[0];
  } else {
    Lanes<2> v;
    v.p[0] = v2d{x[0], x[1]};
    return v;
  }
}

template <std::size_t G>
inline double lane(const Pass<G>& v, std::size_t g) {
  if constexpr (G == 1) return v;
  else return v.p[0][g];
}

// Lane j's value of each lane of the pass starting at lane j.
template <std::size_t G, class Get>
inline Pass<G> gather(std::size_t j, Get&& get) {
  std::array<double, G> x;
  for (std::size_t g = 0; g < G; ++g) x[g] = get(j + g);
  return make<G>(x);
}

// Calls pass.template operator()<G>(j) for the first lane j of every pass of
// a group of K lanes.
template <std::size_t K, class Body>
inline void each_pass(Body&& pass) {
  constexpr std::size_t G = kWidth<K>;
  for (std::size_t j = 0; j < K; j += G) pass.template operator()<G>(j);
}

// One input series per lane of a pass.
template <std::size_t G>
struct Series {
  std::array<const double*, G> at;
  Pass<G> operator[](std::size_t t) const {
    if constexpr (G == 1) {
      return at[0][t];
    } else {
      Lanes<2> v;
      v.p[0] = v2d{at[0][t], at[1][t]};
      return v;
    }
  }
};

template <std::size_t G, std::size_t K>
inline Series<G> series(road_train::LaneInputs<K> inputs, std::size_t j, std::size_t s) {
  Series<G> r;
  for (std::size_t g = 0; g < G; ++g) r.at[g] = inputs[j + g][s].data();
  return r;
}

// One output line per lane of a pass; null where a lane's line has no cell
// in this run (unselected, or an asset whose line is empty).
template <std::size_t G>
struct Line {
  std::array<double*, G> at;
  bool every() const {
    for (double* p : at)
      if (p == nullptr) return false;
    return true;
  }
  void put(std::size_t t, const Pass<G>& v) const {
    for (std::size_t g = 0; g < G; ++g) at[g][t] = lane<G>(v, g);
  }
  void put_where_present(std::size_t t, const Pass<G>& v) const {
    for (std::size_t g = 0; g < G; ++g)
      if (at[g] != nullptr) at[g][t] = lane<G>(v, g);
  }
};

template <std::size_t G, std::size_t K>
inline Line<G> line(road_train::LaneOutputs<K> outputs, std::size_t j, std::size_t k) {
  Line<G> r;
  for (std::size_t g = 0; g < G; ++g) r.at[g] = outputs[j + g][k].empty() ? nullptr : outputs[j + g][k].data();
  return r;
}

// The rings of a pass, advanced in place as the one-series step advances
// one: the next bar reads and overwrites the slot at `index` (the value
// `capacity` bars back), whatever the ring's count, which stays as it is.
template <std::size_t G>
class Rings {
 public:
  // `ring(g)` is lane g's ring: `capacity` >= 1 slots, positions below it
  // (as the seeding leaves it, and as a saved state is checked on reading).
  template <class RingOf>
  explicit Rings(RingOf&& ring) {
    for (std::size_t g = 0; g < G; ++g) {
      Buffer<double>& b = ring(g);
      ORVIK_ASSERT(b.is_valid_ring(), "lane ring without room for its positions");
      rings_[g] = &b;
      vals_[g] = b.vals.data();
      capacity_[g] = b.capacity;
      index_[g] = b.index;
      prev_[g] = b.prev_idx;
    }
  }
  Rings(const Rings&) = delete;
  Rings& operator=(const Rings&) = delete;
  // The positions go back into the rings.
  ~Rings() {
    for (std::size_t g = 0; g < G; ++g) {
      rings_[g]->index = index_[g];
      rings_[g]->prev_idx = prev_[g];
    }
  }

  // The values the next bar replaces.
  Pass<G> oldest() const {
    std::array<double, G> x;
    for (std::size_t g = 0; g < G; ++g) x[g] = vals_[g][index_[g]];
    return make<G>(x);
  }
  // The values written last.
  Pass<G> newest() const {
    std::array<double, G> x;
    for (std::size_t g = 0; g < G; ++g) x[g] = vals_[g][prev_[g]];
    return make<G>(x);
  }
  void push(const Pass<G>& v) {
    for (std::size_t g = 0; g < G; ++g) {
      vals_[g][index_[g]] = lane<G>(v, g);
      prev_[g] = index_[g];
      if (++index_[g] == capacity_[g]) index_[g] = 0;
    }
  }

 private:
  std::array<Buffer<double>*, G> rings_{};
  std::array<double*, G> vals_{};
  std::array<std::uint64_t, G> capacity_{}, index_{}, prev_{};
};

}  // namespace orvik::indicators::simd_indicators::ring_pass
