/*
 * Free functions that forward to a window's own copying members, behind a concept that checks only
 * that both calls compile on a const buffer, not what they return.
 */
#pragma once
// The copying operations every single-series window offers, oldest first.
#include <concepts>
#include <cstdint>
#include <vector>

#include "ring_buffer/single_buffer/generic_buffer.hpp"

namespace orvik::ring_buffer::single_buffer::ring_buffer {

template <class B>
concept RingBuffer = requires(const B& b, std::uint64_t n) {
  { b.to_ordered_vec() };
  { b.to_ordered_by_period(n) };
};

// Stops the build here if the double buffer loses either call.
static_assert(RingBuffer<generic_buffer::Buffer<double>>);

template <RingBuffer B>
auto to_ordered_vec(const B& b) {
  return b.to_ordered_vec();
}

template <RingBuffer B>
auto to_ordered_by_period(const B& b, std::uint64_t n) {
  return b.to_ordered_by_period(n);
}

}  // namespace orvik::ring_buffer::single_buffer::ring_buffer
