#pragma once
// The Hull states of K option sets in lanes. The sets' periods differ, so
// each lane keeps its own ring, of its own capacity and positions.
#include <array>
#include <cstddef>
#include <span>

#include "indicators/simd_indicators/hma_simd/sums.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::indicators::simd_indicators::hma_simd::options {

template <std::size_t K>
struct SimdState : Sums<K> {
  ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<K> prev_diff;

  // Exactly K records.
  static SimdState make(std::span<indicators::hma::State* const> states) {
    SimdState s;
    static_cast<Sums<K>&>(s) = Sums<K>::gather(states);
    std::array<const ring_buffer::single_buffer::generic_buffer::Buffer<double>*, K> rings;
    for (std::size_t k = 0; k < K; ++k) rings[k] = &states[k]->prev_diff;
    s.prev_diff = decltype(prev_diff)::from_buffers(
        std::span<const ring_buffer::single_buffer::generic_buffer::Buffer<double>* const>(rings));
    return s;
  }

  void write_states(std::span<indicators::hma::State* const> states) const {
    this->scatter(states);
    auto rings = prev_diff.to_f64_buffers();
    for (std::size_t k = 0; k < K; ++k) states[k]->prev_diff = std::move(rings[k]);
  }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd::options
