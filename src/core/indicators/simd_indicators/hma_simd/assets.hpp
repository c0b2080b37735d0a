#pragma once
// The Hull states of K assets under one period, in lanes. One period means one
// ring capacity, so the K rings move in lock step as one packed ring with one
// write position. Packing puts every ring in order of age (oldest in slot 0),
// so rings that stood at different positions line up; a state written back
// keeps its differences in the same order of age, at possibly other slots.
#include <array>
#include <cstddef>
#include <span>

#include "indicators/simd_indicators/hma_simd/sums.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"

namespace orvik::indicators::simd_indicators::hma_simd::assets {

template <std::size_t K>
struct SimdState : Sums<K> {
  // Full, of the common capacity s; `index` holds every lane's oldest difference.
  ring_buffer::single_buffer::generic_buffer::Buffer<Lanes<K>> prev_diff;

  // Exactly K records with full rings of one capacity (as the seed leaves them).
  static SimdState make(std::span<indicators::hma::State* const> states) {
    SimdState s;
    static_cast<Sums<K>&>(s) = Sums<K>::gather(states);
    std::array<ring_buffer::single_buffer::generic_buffer::Buffer<double>, K> rings;
    for (std::size_t k = 0; k < K; ++k) rings[k] = states[k]->prev_diff;
    s.prev_diff = ring_buffer::single_buffer::simd_buffer::from_f64_buffers<K>(rings);
    return s;
  }

  void write_states(std::span<indicators::hma::State* const> states) const {
    this->scatter(states);
    auto rings = ring_buffer::single_buffer::simd_buffer::to_f64_buffers<K>(prev_diff);
    for (std::size_t k = 0; k < K; ++k) states[k]->prev_diff = std::move(rings[k]);
  }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd::assets
