#pragma once
// The rolling window of the last `capacity` values of one series, capacity
// known at run time. Users advance it in place (`push`, or `push_mirrored` in
// the mirror layout) and read the fields directly: the newest value is
// vals[prev_idx], and in a full window vals[index] is the value the next push
// replaces.
//
// Two layouts share the type. Ring: `capacity` slots. Mirror: 2 x `capacity`
// slots, every value stored at s and s + capacity, so a full window is the one
// contiguous run vals[index .. index + capacity - 1], oldest first.
//
// Storage is indexed without range checks; the positions are kept in range by
// the steps below, and a buffer read from a saved state is checked on reading.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "ring_buffer/buffer.hpp"

namespace orvik::ring_buffer::single_buffer::generic_buffer {

template <class T>
struct Buffer {
  std::vector<T> vals;
  std::uint64_t index = 0;
  std::uint64_t capacity = 0;
  std::uint64_t count = 0;
  std::uint64_t prev_idx = 0;

  // An empty window in the ring layout. Slots not yet written hold zeros.
  static Buffer new_ring(std::uint64_t capacity) {
    return Buffer{std::vector<T>(capacity, T{}), 0, capacity, 0, 0};
  }
  // An empty window in the mirror layout.
  static Buffer new_mirror(std::uint64_t capacity) {
    return Buffer{std::vector<T>(2 * capacity, T{}), 0, capacity, 0, 0};
  }

  void push(const T& v) {
    vals[index] = v;
    advance();
  }
  void push_mirrored(const T& v) {
    vals[index] = v;
    vals[index + capacity] = v;
    advance();
  }

  bool is_full() const { return count == capacity; }

  // Positions for loops that write the slots themselves (buffer.hpp).
  void resume_at(std::uint64_t next) { buffer::resume_at(*this, next); }
  void move_on(std::uint64_t pushes) { buffer::move_on(*this, pushes); }

  // The window, oldest first. Reads only the first `capacity` slots, so the
  // mirror layout gives the same window as the ring layout.
  std::vector<T> to_ordered_vec() const {
    std::vector<T> out;
    if (count == 0) return out;
    if (count >= capacity) {
      out.reserve(capacity);
      out.insert(out.end(), vals.begin() + index, vals.begin() + capacity);
      out.insert(out.end(), vals.begin(), vals.begin() + index);
    } else {
      out.assign(vals.begin(), vals.begin() + count);
    }
    return out;
  }

  // The newest min(n, count) values, oldest first.
  std::vector<T> to_ordered_by_period(std::uint64_t n) const {
    std::vector<T> out;
    const std::uint64_t m = n < count ? n : count;
    if (m == 0) return out;
    out.reserve(m);
    // index - m + j, taken modulo capacity without going below zero.
    std::uint64_t s = index + (capacity - m);
    if (s >= capacity) s -= capacity;
    for (std::uint64_t j = 0; j < m; ++j) {
      out.push_back(vals[s]);
      if (++s == capacity) s = 0;
    }
    return out;
  }

  // The positions every user indexes with: capacity >= 1, index and prev_idx
  // below it, count at most it. Storage length is the layout's business.
  bool positions_valid() const {
    return capacity >= 1 && index < capacity && prev_idx < capacity && count <= capacity;
  }
  bool is_valid_ring() const { return positions_valid() && vals.size() == capacity; }
  // Why a saved state's ring, the field `field`, cannot be used as a ring, or nothing.
  std::optional<std::string> ring_fault(std::string_view field) const {
    if (is_valid_ring()) return std::nullopt;
    return "invalid state: `" + std::string(field) +
           "` must be a ring of `capacity` >= 1 slots with its positions below it";
  }
  bool is_valid_mirror() const {
    return positions_valid() && vals.size() % 2 == 0 && vals.size() / 2 == capacity;
  }

  // Why this buffer cannot be used in either layout, or nothing. The reader
  // calls it; an owner that knows its layout adds is_valid_ring/is_valid_mirror.
  std::optional<std::string> validate() const {
    if (capacity == 0) return "buffer capacity must be at least 1";
    if (index >= capacity)
      return "buffer index " + std::to_string(index) + " is not below its capacity " + std::to_string(capacity);
    if (prev_idx >= capacity)
      return "buffer prev_idx " + std::to_string(prev_idx) + " is not below its capacity " +
             std::to_string(capacity);
    if (count > capacity)
      return "buffer count " + std::to_string(count) + " exceeds its capacity " + std::to_string(capacity);
    if (!is_valid_ring() && !is_valid_mirror())
      return "buffer vals holds " + std::to_string(vals.size()) + " slots, expected its capacity " +
             std::to_string(capacity) + " or twice it";
    return std::nullopt;
  }

 private:
  void advance() {
    prev_idx = index;
    if (++index == capacity) index = 0;
    if (count < capacity) ++count;
  }
};

}  // namespace orvik::ring_buffer::single_buffer::generic_buffer

// Saved form: {"vals":[...],"index":i,"capacity":c,"count":n,"prev_idx":p},
// vals whole and in slot order. Read from an object only; unknown keys are
// skipped and a repeated key replaces the earlier value. A buffer whose
// positions or storage length would take a user outside `vals` is refused.
template <orvik::ring_buffer::buffer::Saved T>
struct orvik::json::Serde<orvik::ring_buffer::single_buffer::generic_buffer::Buffer<T>> {
  using B = orvik::ring_buffer::single_buffer::generic_buffer::Buffer<T>;

  static void write(Writer& w, const B& b) {
    w.begin_object();
    w.key("vals");
    ring_buffer::buffer::write_elements(w, b.vals);
    w.member("index", b.index);
    w.member("capacity", b.capacity);
    w.member("count", b.count);
    w.member("prev_idx", b.prev_idx);
    w.end_object();
  }

  static B read(Reader& r) {
    B b;
    bool has_vals = false, has_index = false, has_capacity = false, has_count = false, has_prev = false;
    r.begin_object("a Buffer struct");
    while (auto key = r.next_key()) {
      if (*key == "vals") {
        b.vals = ring_buffer::buffer::read_elements<T>(r);
        has_vals = true;
      } else if (*key == "index") {
        b.index = r.read_u64();
        has_index = true;
      } else if (*key == "capacity") {
        b.capacity = r.read_u64();
        has_capacity = true;
      } else if (*key == "count") {
        b.count = r.read_u64();
        has_count = true;
      } else if (*key == "prev_idx") {
        b.prev_idx = r.read_u64();
        has_prev = true;
      } else {
        r.skip_value();
      }
    }
    if (!has_vals) r.missing_field("vals");
    if (!has_index) r.missing_field("index");
    if (!has_capacity) r.missing_field("capacity");
    if (!has_count) r.missing_field("count");
    if (!has_prev) r.missing_field("prev_idx");
    if (auto message = b.validate()) r.fail(*message);
    return b;
  }
};
