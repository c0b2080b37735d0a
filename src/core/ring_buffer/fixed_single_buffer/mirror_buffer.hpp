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
#include <string_view>
#include <vector>

#include "json/json.hpp"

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

// Saved form: {"ring":[N],"view":[N],"index":i,"count":n}, elements in their
// own form. Read from an object only; an unknown or repeated key fails at
// once; presence of all four keys is tested before the array lengths.
// Positions that would take a push or a reader of the view outside the arrays
// are refused.
template <class T, std::size_t N>
struct orvik::json::Serde<orvik::ring_buffer::fixed_single_buffer::mirror_buffer::FixedMirrorBuffer<T, N>> {
  using B = orvik::ring_buffer::fixed_single_buffer::mirror_buffer::FixedMirrorBuffer<T, N>;
  static constexpr std::array<std::string_view, 4> names{"ring", "view", "index", "count"};

  static void write(Writer& w, const B& b) {
    w.begin_object();
    w.member("ring", b.ring);
    w.member("view", b.view);
    w.member("index", b.index);
    w.member("count", b.count);
    w.end_object();
  }

  static B read(Reader& r) {
    B b;
    std::vector<T> ring, view;
    bool seen[4] = {false, false, false, false};
    r.begin_object("struct FixedMirrorBuffer");
    while (auto key = r.next_key()) {
      std::size_t i = 0;
      while (i < names.size() && names[i] != *key) ++i;
      if (i == names.size()) r.unknown_field(*key, names);
      if (seen[i]) r.duplicate_field(names[i]);
      seen[i] = true;
      switch (i) {
        case 0: ring = r.read<std::vector<T>>(); break;
        case 1: view = r.read<std::vector<T>>(); break;
        case 2: b.index = r.read_u64(); break;
        default: b.count = r.read_u64(); break;
      }
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!seen[i]) r.missing_field(names[i]);
    if (ring.size() != N) r.invalid_length(ring.size(), "ring array of length N");
    if (view.size() != N) r.invalid_length(view.size(), "view array of length N");
    std::copy(ring.begin(), ring.end(), b.ring.begin());
    std::copy(view.begin(), view.end(), b.view.begin());
    if (auto message = b.validate()) r.fail(*message);
    return b;
  }
};
