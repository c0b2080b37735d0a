#pragma once
// A window of fixed capacity whose every slot holds a pair of values of two
// types, each type in a storage vector of its own, one ring position serving
// both. A caller that needs the values a push replaces reads slot `index`
// first (once full, the oldest). Storage is indexed without range checks; a
// buffer read from a saved state is checked on reading.
#include <cstdint>
#include <optional>
#include <string>

#include "ring_buffer/multi_type_buffer/layout.hpp"

namespace orvik::ring_buffer::multi_type_buffer::multi_type_buffer {

template <class A, class B>
struct MultiTypeBuffer {
  using Layout = layout::Layout<A, B>;
  using Storage = typename Layout::Storage;

  std::uint64_t index = 0;
  std::uint64_t capacity = 0;
  std::uint64_t count = 0;
  std::uint64_t prev_idx = 0;
  Storage vecs;

  static MultiTypeBuffer create(std::uint64_t capacity) {
    return MultiTypeBuffer{0, capacity, 0, 0, Layout::zeros(capacity)};
  }

  void push(const A& a, const B& b) {
    vecs.first[index] = a;
    vecs.second[index] = b;
    if (count < capacity) ++count;
    prev_idx = index;
    if (++index == capacity) index = 0;
  }

  Storage to_ordered_vecs() const { return Layout::to_ordered_vecs(vecs, index, capacity, count); }

  // Why the buffer cannot be used, or nothing; run on every read buffer.
  std::optional<std::string> validate() const {
    if (capacity == 0) return "MultiTypeBuffer capacity must be at least 1";
    if (index >= capacity)
      return "MultiTypeBuffer index " + std::to_string(index) + " is not below its capacity " +
             std::to_string(capacity);
    if (prev_idx >= capacity)
      return "MultiTypeBuffer prev_idx " + std::to_string(prev_idx) + " is not below its capacity " +
             std::to_string(capacity);
    if (count > capacity)
      return "MultiTypeBuffer count " + std::to_string(count) + " exceeds its capacity " + std::to_string(capacity);
    if (vecs.first.size() != capacity || vecs.second.size() != capacity)
      return "MultiTypeBuffer vecs hold " + std::to_string(vecs.first.size()) + " and " +
             std::to_string(vecs.second.size()) + " slots, expected its capacity " + std::to_string(capacity);
    return std::nullopt;
  }
};

}  // namespace orvik::ring_buffer::multi_type_buffer::multi_type_buffer
