#pragma once
// How a buffer element appears in a saved state: a double as itself, a lane
// pair as the two-number array [lane 0, lane 1]. Buffer readers read the
// representation and turn it back into an element with `from_repr`.
#include <array>
#include <cstdint>
#include <vector>

#include "numeric/lanes.hpp"
#include "json/json.hpp"

namespace orvik::ring_buffer::buffer {

// The slot `k` places after `index` in a ring of `capacity` slots (k below
// the capacity), without forming index + k.
inline std::uint64_t slot_after(std::uint64_t index, std::uint64_t k, std::uint64_t capacity) {
  return k < capacity - index ? index + k : k - (capacity - index);
}

// For loops that keep a ring's slot in a local and write the slots
// themselves: the positions as push leaves them, the next write going to
// `next` and the last one just before it. The count is the caller's.
template <class Ring>
void resume_at(Ring& ring, std::uint64_t next) {
  ring.index = next;
  ring.prev_idx = (next == 0 ? ring.capacity : next) - 1;
}
// The positions after `pushes` more pushes whose values the caller writes:
// in a full ring, `index` is then the oldest slot.
template <class Ring>
void move_on(Ring& ring, std::uint64_t pushes) {
  resume_at(ring, slot_after(ring.index, pushes % ring.capacity, ring.capacity));
}

template <class T>
struct SerdeElement;  // only the saved element kinds have a representation

template <>
struct SerdeElement<double> {
  using Repr = double;
  static double from_repr(double r) { return r; }
  static double to_repr(double v) { return v; }
};

template <>
struct SerdeElement<numeric::Lanes<2>> {
  using Element = numeric::Lanes<2>;
  using Repr = std::array<double, 2>;
  static Element from_repr(const Repr& r) {
    Element e;
    e.set(0, r[0]);
    e.set(1, r[1]);
    return e;
  }
  static Repr to_repr(const Element& e) { return {e[0], e[1]}; }
};

// The element kinds that can be written and read back.
template <class T>
concept Saved = requires(const T& v, const typename SerdeElement<T>::Repr& r) {
  { SerdeElement<T>::from_repr(r) };
  { SerdeElement<T>::to_repr(v) };
};

// A slot vector as the array of its elements' representations.
template <Saved T>
void write_elements(json::Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const T& x : v) w.value(SerdeElement<T>::to_repr(x));
  w.end_array();
}
template <Saved T, std::size_t N>
void write_elements(json::Writer& w, const std::array<T, N>& v) {
  w.begin_array();
  for (const T& x : v) w.value(SerdeElement<T>::to_repr(x));
  w.end_array();
}

// An array of any length of representations, each turned into an element.
template <Saved T>
std::vector<T> read_elements(json::Reader& r) {
  std::vector<T> out;
  r.begin_array("a sequence");
  while (r.next_element()) out.push_back(SerdeElement<T>::from_repr(r.read<typename SerdeElement<T>::Repr>()));
  return out;
}

}  // namespace orvik::ring_buffer::buffer
