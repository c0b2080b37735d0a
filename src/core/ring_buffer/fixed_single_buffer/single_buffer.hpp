#pragma once
// The rolling window of the last N values of one series, N fixed at build
// time, held inline in the owning state. The short filter histories of the
// cycle indicators live here. Users push in place and read the value written
// k pushes ago (k = 1 the newest) with `ago(k)`, or the fields directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvik::ring_buffer::fixed_single_buffer::single_buffer {

template <class T, std::size_t N>
struct FixedRingBuffer {
  static_assert(N >= 1);
  static constexpr std::size_t capacity = N;

  std::array<T, N> vals{};
  std::uint64_t index = 0;
  std::uint64_t count = 0;

  void push(const T& v) {
    vals[index] = v;
    if (++index == N) index = 0;
    if (count < N) ++count;
  }

  // The value written k pushes ago, 1 <= k <= N.
  const T& ago(std::size_t k) const { return vals[index >= k ? index - k : index + N - k]; }

  // The window, oldest first.
  std::vector<T> to_ordered_vec() const {
    std::vector<T> out;
    if (count == 0) return out;
    if (count >= N) {
      out.reserve(N);
      out.insert(out.end(), vals.begin() + index, vals.end());
      out.insert(out.end(), vals.begin(), vals.begin() + index);
    } else {
      out.assign(vals.begin(), vals.begin() + count);
    }
    return out;
  }

  // Why the positions cannot be used, or nothing; run on every read window.
  std::optional<std::string> validate() const {
    if (index >= N)
      return "FixedRingBuffer index " + std::to_string(index) + " is not below its length " + std::to_string(N);
    if (count > N)
      return "FixedRingBuffer count " + std::to_string(count) + " exceeds its length " + std::to_string(N);
    return std::nullopt;
  }
};

}  // namespace orvik::ring_buffer::fixed_single_buffer::single_buffer
