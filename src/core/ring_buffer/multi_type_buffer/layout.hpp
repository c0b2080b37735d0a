#pragma once
// The slot pair of a two-type window: one storage vector per element type,
// so the second half of a slot (a lane pair) is one aligned 128-bit access.
#include <cstdint>
#include <utility>
#include <vector>

namespace orvik::ring_buffer::multi_type_buffer::layout {

template <class A, class B>
struct Layout {
  using First = A;
  using Second = B;
  using Storage = std::pair<std::vector<A>, std::vector<B>>;

  static Storage zeros(std::uint64_t capacity) {
    return Storage{std::vector<A>(capacity, A{}), std::vector<B>(capacity, B{})};
  }

  // Both windows oldest first: nothing when count is 0, the rotation from
  // index when full, otherwise the first count slots.
  static Storage to_ordered_vecs(const Storage& vecs, std::uint64_t index, std::uint64_t capacity,
                                 std::uint64_t count) {
    return Storage{ordered(vecs.first, index, capacity, count), ordered(vecs.second, index, capacity, count)};
  }

 private:
  template <class T>
  static std::vector<T> ordered(const std::vector<T>& v, std::uint64_t index, std::uint64_t capacity,
                                std::uint64_t count) {
    std::vector<T> out;
    if (count == 0) return out;
    if (count == capacity) {
      out.reserve(count);
      out.insert(out.end(), v.begin() + index, v.begin() + capacity);
      out.insert(out.end(), v.begin(), v.begin() + index);
    } else {
      out.assign(v.begin(), v.begin() + count);
    }
    return out;
  }
};

}  // namespace orvik::ring_buffer::multi_type_buffer::layout
