#pragma once
// The streaming contract every IndicatorState keeps.
#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "line_memory.hpp"
#include "types.hpp"

namespace orvik::indicator_types {

template <std::size_t N>
using Inputs = std::array<std::span<const double>, N>;

// Flag i selects optional output i; absent or short lists select nothing past their end.
using OptionalOutputs = std::optional<std::span<const bool>>;

// An allocator that leaves a vector's new cells as they come (`resize(n)`,
// `vector(n)`) instead of zeroing them; cells given a value are built with it.
template <class T>
struct DefaultInit {
  using value_type = T;
  DefaultInit() = default;
  template <class U>
  constexpr DefaultInit(const DefaultInit<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(line_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { line_memory::deallocate(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  constexpr bool operator==(const DefaultInit<U>&) const noexcept { return true; }
};

// An output line. Every calculation writes each cell of the lines it returns,
// so the zero-fill of a plain vector's sizing would be a second pass over each
// line: over long series and 16 lanes that pass (a memset of fresh pages,
// faulting them in) cost more than many kernels. A cell no code writes would
// show stale memory, so a calculation that leaves cells must write them.
// Work buffers and saved states stay plain vectors.
using Line = std::vector<double, DefaultInit<double>>;

using Outputs = std::vector<Line>;

constexpr bool selected(OptionalOutputs flags, std::size_t i) {
  return flags.has_value() && flags->size() > i && (*flags)[i];
}

// The only two tests of a streaming step, made before the state is touched:
// an empty first series is NotEnoughData, a series of another length InvalidInputs.
template <std::size_t N>
types::Result<void> check_batch(const Inputs<N>& inputs) {
  static_assert(N >= 1);
  const std::size_t len = inputs[0].size();
  if (len == 0) return types::fail(types::IndicatorError::NotEnoughData);
  for (std::size_t i = 1; i < N; ++i)
    if (inputs[i].size() != len) return types::fail(types::IndicatorError::InvalidInputs);
  return {};
}

// An IndicatorState over N input series continues its calculation over new
// bars: one vector per output (main outputs first, unselected optional
// outputs empty), or an error with the state untouched.
template <class S, std::size_t N>
concept TIndicatorState = requires(S& s, const Inputs<N>& in, OptionalOutputs flags) {
  { s.batch_indicator(in, flags) } -> std::same_as<types::Result<Outputs>>;
};

// What a one-series calculation returns: every output (unselected optional
// outputs empty) and the state that continues it. Each indicator's core offers
//   types::Result<Calculation<IndicatorState>>
//       indicator(const Inputs<I>&, const std::array<double, O>&, OptionalOutputs = {});
template <class State>
struct Calculation {
  Outputs outputs;
  State state;
};

// What a batch frame returns, in the caller's order of assets or option sets.
// The frames are
//   template <std::size_t N> types::Result<BatchCalculation<IndicatorState>>
//       indicator_by_assets(const std::array<Inputs<I>, N>&, const std::array<double, O>&, OptionalOutputs = {});
//   template <std::size_t N> types::Result<BatchCalculation<IndicatorState>>
//       indicator_by_options(const Inputs<I>&, const std::array<std::array<double, O>, N>&, OptionalOutputs = {});
template <class State>
struct BatchCalculation {
  std::vector<Outputs> outputs;
  std::vector<State> states;
};

}  // namespace orvik::indicator_types
