#pragma once
// The small vector of the Python layer: per-call lists of arguments, views
// and references stay off the heap in the usual case.
#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace orvik::python {

// A vector that holds up to N items in place and moves to the heap past that.
template <class T, std::size_t N>
class SmallVec {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallVec() = default;
  SmallVec(const SmallVec&) = delete;
  SmallVec& operator=(const SmallVec&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return size_ <= N ? local_.items : heap_.data(); }
  const T* data() const { return size_ <= N ? local_.items : heap_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  operator std::span<const T>() const { return {data(), size_}; }
  void clear() {
    heap_.clear();
    size_ = 0;
  }
  void push_back(T v) {
    if (size_ < N) [[likely]] {
      new (&local_.items[size_++]) T(v);
      return;
    }
    grow(v);
  }

 private:
  [[gnu::noinline]] void grow(T v) {
    if (size_ == N) heap_.assign(local_.items, local_.items + N);
    heap_.push_back(v);
    ++size_;
  }

  // Items [0, size_) while the heap is unused. The slots are left
  // uninitialised until pushed: a call's vectors are built on every call, and
  // clearing 16 spans each time cost more than the rest of their use.
  union Slots {
    Slots() {}
    T items[N];
  } local_;
  std::vector<T> heap_;     // all the items once there are more than N
  std::size_t size_ = 0;
};

}  // namespace orvik::python
