#pragma once
// A window of fixed capacity whose every slot holds a pair of values of two
// types, each type in a storage vector of its own, one ring position serving
// both. A caller that needs the values a push replaces reads slot `index`
// first (once full, the oldest). Storage is indexed without range checks; a
// buffer read from a saved state is checked on reading.
#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "ring_buffer/buffer.hpp"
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

  // Positions for loops that write the slots themselves (buffer.hpp).
  void resume_at(std::uint64_t next) { buffer::resume_at(*this, next); }
  void move_on(std::uint64_t pushes) { buffer::move_on(*this, pushes); }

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

// Saved form: {"index":i,"capacity":c,"count":n,"prev_idx":p,"vecs":[[...],[...]]},
// both storage vectors whole and in slot order. Read from an object only;
// unknown keys are skipped and a repeated key replaces the earlier value. A
// buffer whose positions or storage lengths would take a push or an ordered
// copy outside the vectors is refused.
template <orvik::ring_buffer::buffer::Saved A, orvik::ring_buffer::buffer::Saved B>
struct orvik::json::Serde<orvik::ring_buffer::multi_type_buffer::multi_type_buffer::MultiTypeBuffer<A, B>> {
  using M = orvik::ring_buffer::multi_type_buffer::multi_type_buffer::MultiTypeBuffer<A, B>;
  using ReprA = typename ring_buffer::buffer::SerdeElement<A>::Repr;
  using ReprB = typename ring_buffer::buffer::SerdeElement<B>::Repr;

  static void write(Writer& w, const M& m) {
    w.begin_object();
    w.member("index", m.index);
    w.member("capacity", m.capacity);
    w.member("count", m.count);
    w.member("prev_idx", m.prev_idx);
    w.key("vecs");
    w.begin_array();
    ring_buffer::buffer::write_elements(w, m.vecs.first);
    ring_buffer::buffer::write_elements(w, m.vecs.second);
    w.end_array();
    w.end_object();
  }

  static M read(Reader& r) {
    M m;
    bool has_index = false, has_capacity = false, has_count = false, has_prev = false, has_vecs = false;
    r.begin_object("a MultiTypeBuffer struct");
    while (auto key = r.next_key()) {
      if (*key == "index") {
        m.index = r.read_u64();
        has_index = true;
      } else if (*key == "capacity") {
        m.capacity = r.read_u64();
        has_capacity = true;
      } else if (*key == "count") {
        m.count = r.read_u64();
        has_count = true;
      } else if (*key == "prev_idx") {
        m.prev_idx = r.read_u64();
        has_prev = true;
      } else if (*key == "vecs") {
        const auto reprs = r.read<std::pair<std::vector<ReprA>, std::vector<ReprB>>>();
        m.vecs.first.clear();
        m.vecs.second.clear();
        m.vecs.first.reserve(reprs.first.size());
        m.vecs.second.reserve(reprs.second.size());
        for (const auto& x : reprs.first) m.vecs.first.push_back(ring_buffer::buffer::SerdeElement<A>::from_repr(x));
        for (const auto& x : reprs.second)
          m.vecs.second.push_back(ring_buffer::buffer::SerdeElement<B>::from_repr(x));
        has_vecs = true;
      } else {
        r.skip_value();
      }
    }
    if (!has_index) r.missing_field("index");
    if (!has_capacity) r.missing_field("capacity");
    if (!has_count) r.missing_field("count");
    if (!has_prev) r.missing_field("prev_idx");
    if (!has_vecs) r.missing_field("vecs");
    if (auto message = m.validate()) r.fail(*message);
    return m;
  }
};
