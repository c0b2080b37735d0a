#pragma once
// The last N values of one series, kept twice: `ring` is the circular store
// written one slot per push, `view` the same values in time order, oldest
// first, so that a user reads the window view[0 .. count - 1] as one plain
// run. Calculations read only `view`; `ring` exists for the saved form.
// N is fixed at build time and both arrays live inline in the owning state.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvik::ring_buffer::fixed_single_buffer::mirror_buffer {

template <class T, std::size_t N>
struct FixedMirrorBuffer {
  static_assert(N >= 1);
  static constexpr std::size_t capacity = N;

  std::array<T, N> ring{};
  std::array<T, N> view{};
  std::uint64_t index = 0;
  std::uint64_t count = 0;

  void push(const T& x) {
    ring[index] = x;
    if (++index == N) index = 0;
    if (count < N) {
      view[count] = x;
      ++count;
    } else {
      std::move(view.begin() + 1, view.end(), view.begin());
      view[N - 1] = x;
    }
  }

  // Why the positions cannot be used, or nothing; run on every read buffer.
  std::optional<std::string> validate() const {
    if (index >= N)
      return "FixedMirrorBuffer index " + std::to_string(index) + " is not below its length " + std::to_string(N);
    if (count > N)
      return "FixedMirrorBuffer count " + std::to_string(count) + " exceeds its length " + std::to_string(N);
    return std::nullopt;
  }
};

}  // namespace orvik::ring_buffer::fixed_single_buffer::mirror_buffer
