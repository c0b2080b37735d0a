#pragma once
// The rolling window of the last N values of one series, N fixed at build
// time, held inline in the owning state. The short filter histories of the
// cycle indicators live here. Users push in place and read the value written
// k pushes ago (k = 1 the newest) with `ago(k)`, or the fields directly.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "ring_buffer/buffer.hpp"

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

// Saved form: {"vals":[N elements],"index":i,"count":n}. Read from an object
// only; an unknown or repeated key fails at once, and vals must hold exactly
// N elements. Positions that would take a push outside the slots are refused.
template <orvik::ring_buffer::buffer::Saved T, std::size_t N>
struct orvik::json::Serde<orvik::ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer<T, N>> {
  using B = orvik::ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer<T, N>;
  static constexpr std::array<std::string_view, 3> names{"vals", "index", "count"};

  static void write(Writer& w, const B& b) {
    w.begin_object();
    w.key("vals");
    ring_buffer::buffer::write_elements(w, b.vals);
    w.member("index", b.index);
    w.member("count", b.count);
    w.end_object();
  }

  static B read(Reader& r) {
    B b;
    std::vector<T> vals;
    bool seen[3] = {false, false, false};
    r.begin_object("struct FixedRingBuffer");
    while (auto key = r.next_key()) {
      std::size_t i = 0;
      while (i < names.size() && names[i] != *key) ++i;
      if (i == names.size()) r.unknown_field(*key, names);
      if (seen[i]) r.duplicate_field(names[i]);
      seen[i] = true;
      if (i == 0) vals = ring_buffer::buffer::read_elements<T>(r);
      else if (i == 1) b.index = r.read_u64();
      else b.count = r.read_u64();
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!seen[i]) r.missing_field(names[i]);
    if (vals.size() != N) r.invalid_length(vals.size(), "vals array of length N");
    std::copy(vals.begin(), vals.end(), b.vals.begin());
    if (auto message = b.validate()) r.fail(*message);
    return b;
  }
};
