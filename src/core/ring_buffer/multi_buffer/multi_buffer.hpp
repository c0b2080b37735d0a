#pragma once
// A window of fixed length over N series (lanes) that advance in lock step:
// one ring position serves every lane, and each step writes one value into
// every lane. It keeps the two money flows of mfi and the two sums of ultosc.
//
// Two layouts share the type, and the buffer does not record which one it
// holds. Ring: each lane holds `capacity` slots. Mirror: each lane holds
// 2 x `capacity` slots, every value stored at s and s + capacity, so a full
// lane's window is the contiguous run [index, index + capacity). The
// indicators keep the ring; the lane windows of mirror_buffer.hpp, for C++
// callers, keep the mirror. A saved buffer in either layout reads back, and
// its owner insists on its own.
//
// Storage is indexed without range checks; the steps below keep the
// positions in range, and a buffer read from a saved state is checked on
// reading.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/buffer.hpp"

namespace orvik::ring_buffer::multi_buffer::multi_buffer {

template <class T, std::size_t N>
struct MultiBuffer {
  std::array<std::vector<T>, N> vals;
  std::uint64_t index = 0;
  std::uint64_t capacity = 0;
  std::uint64_t count = 0;
  std::uint64_t prev_idx = 0;

  // An empty window in the ring layout; slots not yet written hold zeros.
  static MultiBuffer new_ring(std::uint64_t capacity) {
    MultiBuffer b;
    for (auto& lane : b.vals) lane.assign(capacity, T{});
    b.capacity = capacity;
    return b;
  }

  // One step in the ring layout. A caller that needs the values leaving the
  // window reads slot `index` of each lane first.
  void push(const std::array<T, N>& x) {
    for (std::size_t i = 0; i < N; ++i) vals[i][index] = x[i];
    advance();
  }

  // One step in the mirror layout: both copies of the slot.
  void push_mirrored(const std::array<T, N>& x) { write_mirrored(x); }
  // The same from a lane vector holding one value per lane.
  template <std::size_t M>
    requires(M == N && std::is_same_v<T, double>)
  void push_mirrored(const numeric::Lanes<M>& x) {
    write_mirrored(x);
  }

  bool is_full() const { return count == capacity; }

  // A lane's window in the mirror layout, oldest first.
  std::span<const T> mirror_window(std::size_t lane) const {
    const std::uint64_t start = count == capacity ? index : 0;
    return std::span<const T>(vals[lane].data() + start, count);
  }

  // What every operation indexes with: capacity >= 1, index and prev_idx
  // below it, count at most it. The storage length is the layout's business.
  bool positions_valid() const {
    return capacity >= 1 && index < capacity && prev_idx < capacity && count <= capacity;
  }
  bool is_valid_ring() const {
    if (!positions_valid()) return false;
    for (const auto& lane : vals)
      if (lane.size() != capacity) return false;
    return true;
  }
  bool is_valid_mirror() const {
    if (!positions_valid()) return false;
    for (const auto& lane : vals)
      if (lane.size() % 2 != 0 || lane.size() / 2 != capacity) return false;
    return true;
  }

  // Why this buffer cannot be used in either layout, or nothing. Its reader
  // calls it; an owner that knows its layout adds is_valid_ring() or
  // is_valid_mirror().
  std::optional<std::string> validate() const {
    if (capacity == 0) return "multi buffer capacity must be at least 1";
    if (index >= capacity)
      return "multi buffer index " + std::to_string(index) + " is not below its capacity " +
             std::to_string(capacity);
    if (prev_idx >= capacity)
      return "multi buffer prev_idx " + std::to_string(prev_idx) + " is not below its capacity " +
             std::to_string(capacity);
    if (count > capacity)
      return "multi buffer count " + std::to_string(count) + " exceeds its capacity " + std::to_string(capacity);
    if (!is_valid_ring() && !is_valid_mirror()) {
      std::string lens;
      for (const auto& lane : vals) lens += (lens.empty() ? "" : ", ") + std::to_string(lane.size());
      return "multi buffer lanes hold " + lens + " slots, expected each to hold its capacity " +
             std::to_string(capacity) + " or each twice it";
    }
    return std::nullopt;
  }

  // Positions for loops that write the slots themselves (buffer.hpp).
  void resume_at(std::uint64_t next) { buffer::resume_at(*this, next); }
  void move_on(std::uint64_t pushes) { buffer::move_on(*this, pushes); }

 private:
  template <class X>
  void write_mirrored(const X& x) {
    for (std::size_t i = 0; i < N; ++i) {
      vals[i][index] = x[i];
      vals[i][index + capacity] = x[i];
    }
    advance();
  }
  void advance() {
    if (count < capacity) ++count;
    prev_idx = index;
    if (++index == capacity) index = 0;
  }
};

// The saved form of a buffer over doubles: its five fields, lanes as a list
// of lists of any length. Reading it into a MultiBuffer checks the lane count
// and the positions.
struct MultiBufferSerde {
  std::vector<std::vector<double>> vals;
  std::uint64_t index = 0;
  std::uint64_t capacity = 0;
  std::uint64_t count = 0;
  std::uint64_t prev_idx = 0;

  ORVIK_JSON_RECORD(MultiBufferSerde, vals, index, capacity, count, prev_idx)
};

}  // namespace orvik::ring_buffer::multi_buffer::multi_buffer

// Written as its MultiBufferSerde: "vals" holds each lane's whole storage in
// slot order. Reading takes the record's form, then insists on N lanes and
// on positions that fit the lanes' storage in one of the two layouts.
template <std::size_t N>
struct orvik::json::Serde<orvik::ring_buffer::multi_buffer::multi_buffer::MultiBuffer<double, N>> {
  using Buf = orvik::ring_buffer::multi_buffer::multi_buffer::MultiBuffer<double, N>;
  using Form = orvik::ring_buffer::multi_buffer::multi_buffer::MultiBufferSerde;

  static void write(Writer& w, const Buf& b) {
    w.begin_object();
    w.member("vals", b.vals);
    w.member("index", b.index);
    w.member("capacity", b.capacity);
    w.member("count", b.count);
    w.member("prev_idx", b.prev_idx);
    w.end_object();
  }

  static Buf read(Reader& r) {
    Form f = r.read<Form>();
    if (f.vals.size() != N)
      r.fail("Expected " + std::to_string(N) + " buffers, got " + std::to_string(f.vals.size()));
    Buf b;
    for (std::size_t i = 0; i < N; ++i) b.vals[i] = std::move(f.vals[i]);
    b.index = f.index;
    b.capacity = f.capacity;
    b.count = f.count;
    b.prev_idx = f.prev_idx;
    if (auto message = b.validate()) r.fail(*message);
    return b;
  }
};
