#pragma once
// The windows of K lanes of an indicator that keeps its window in its
// one-series State (a mirror-layout Buffer, full: stochrsi's RSI values,
// fisher's mids), held side by side for one run of a lane group and put back
// after it. Over assets the lanes share one period, so one lock-step buffer
// with one ring position serves them all (LockStep: each run lays every
// window out afresh from slot 0); over option sets each lane keeps its own
// capacity and ring position (OwnCapacity). Either way a window goes back to
// its state as the one-series pushes would have left it, so a state saved
// after a batch reads as the one-series state of the same bars.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "numeric/fma_chain.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::indicators::simd_indicators::window_lanes {

using Window = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// The window of a full mirror-layout buffer, oldest first.
inline std::span<const double> full_window(const Window& w) {
  return std::span<const double>(w.vals).subspan(w.index, w.capacity);
}

template <std::size_t K>
struct LockStep {
  ring_buffer::multi_buffer::multi_buffer::MultiBuffer<double, K> buffer;
  std::array<std::uint64_t, K> ring{};  // each window's own ring position when gathered
  std::uint64_t pushes = 0;

  // Lane l from *windows[l]; every window full, in the mirror layout, of
  // windows[0]'s capacity (else the fault `what`).
  static LockStep make(const std::array<const Window*, K>& windows, const char* what) {
    const std::uint64_t capacity = windows[0]->capacity;
    std::array<std::span<const double>, K> views;
    LockStep s;
    for (std::size_t l = 0; l < K; ++l) {
      const Window& w = *windows[l];
      ORVIK_ASSERT(w.capacity == capacity && w.count == capacity && w.is_valid_mirror(), what);
      views[l] = full_window(w);
      s.ring[l] = w.index;
    }
    s.buffer = ring_buffer::multi_buffer::mirror_buffer::MirrorBuffer::from_slice<K>(views, capacity);
    return s;
  }

  void push(const Lanes<K>& x) {
    buffer.push_mirrored(x);
    ++pushes;
  }

  // Lane l into *windows[l], at the ring position its pushes reach.
  void write_windows(const std::array<Window*, K>& windows) const {
    const std::uint64_t capacity = buffer.capacity;
    for (std::size_t l = 0; l < K; ++l) {
      Window& w = *windows[l];
      w.index = (ring[l] + pushes % capacity) % capacity;
      for (const double v : buffer.mirror_window(l)) w.push_mirrored(v);
    }
  }
};

template <std::size_t K>
struct OwnCapacity {
  ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<K> buffer;

  // Lane l a copy of *windows[l], which must be full and in the mirror
  // layout (else the fault `what`).
  static OwnCapacity make(const std::array<const Window*, K>& windows, const char* what) {
    for (const Window* w : windows) ORVIK_ASSERT(w->count == w->capacity && w->is_valid_mirror(), what);
    return {decltype(buffer)::from_buffers(std::span<const Window* const>(windows))};
  }

  void push(const Lanes<K>& x) {
    for (std::size_t l = 0; l < K; ++l) buffer.push_mirrored(l, x[l]);
  }

  void write_windows(const std::array<Window*, K>& windows) const {
    std::vector<Window> out = buffer.to_f64_buffers();
    for (std::size_t l = 0; l < K; ++l) *windows[l] = std::move(out[l]);
  }
};

// Pointers to the `buffer` windows of K states.
template <class S, std::size_t K>
std::array<Window*, K> windows_of(std::span<S* const, K> states) {
  std::array<Window*, K> w;
  for (std::size_t l = 0; l < K; ++l) w[l] = &states[l]->buffer;
  return w;
}
template <class S, std::size_t K>
std::array<const Window*, K> const_windows_of(std::span<S* const, K> states) {
  std::array<const Window*, K> w;
  for (std::size_t l = 0; l < K; ++l) w[l] = &states[l]->buffer;
  return w;
}

// A lane state of K states: the indicator's trackers T (T::make from the
// states, T::write_states back into them) beside the states' windows W
// (LockStep or OwnCapacity), `what` the fault of windows that are not full.
template <class T, class W>
struct Windowed : T, W {
  template <class S, std::size_t K>
  static Windowed make(std::span<S* const, K> states, const char* what) {
    return {T::make(states), W::make(const_windows_of(states), what)};
  }
  template <class S, std::size_t K>
  void write_states(std::span<S* const, K> states) const {
    this->write_windows(windows_of(states));
    T::write_states(states);
  }
};

// One run of a lane group on the lane state S, which gathers K states
// (S::make) and scatters them back (write_states): lane j's I input windows
// from the run's first bar (every lane reading lane 0's where `one_series`:
// all lanes standing at one bar of one series), its O lines (those not
// selected left alone). step(s, x), x the bar's I inputs in lanes, returns
// the bar's O line values in lanes. The fused multiply-adds are
// instructions on the x86-64-v3 level.
template <class S, std::size_t I, std::size_t O, class State, std::size_t K, class Step>
void drive(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
           road_train::LaneStates<State, K> states, bool one_series, Step&& step) {
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  const auto lines = lane_walk::lines_of<K, O>(outputs);
  numeric::fma_chain::flattened([&] {
    S s = S::make(states);
    for (std::size_t t = 0; t < bars; ++t) {
      std::array<Lanes<K>, I> x;
      for (std::size_t i = 0; i < I; ++i) {
        x[i] = Lanes<K>::zero();
        for (std::size_t j = 0; j < K; ++j) x[i].set(j, inputs[one_series ? 0 : j][i][t]);
      }
      const std::array<Lanes<K>, O> v = step(s, x);
      for (std::size_t k = 0; k < O; ++k)
        if (lines[0][k] != nullptr)
          for (std::size_t j = 0; j < K; ++j) lines[j][k][t] = v[k][j];
    }
    s.write_states(states);
  });
}

}  // namespace orvik::indicators::simd_indicators::window_lanes
