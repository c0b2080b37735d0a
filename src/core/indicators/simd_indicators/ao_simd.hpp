#pragma once
// The awesome oscillator's lanes over assets: K `ao::State`s side by side
// while a kernel steps them together. Their rings are packed into one ring of
// lane vectors that every lane advances at one index (the gather lays each
// window out oldest first, so a full ring starts at slot 0), and their sums
// into two lane vectors. Every lane performs the one-series step's operations
// in its order (ao::median_price, ao::slide, the products by the
// multipliers), so its values and sums are the one-series path's bit for
// bit, and they take their sums afresh where the one-series sums do (the
// watches of `Lane`, through lane_walk::watched); a state scattered back
// holds its window in the packed ring's rotation, which can differ from the
// one-series rotation but continues alike.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/ao.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_watch.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"

namespace orvik::indicators::simd_indicators::ao_simd {

namespace core = indicators::ao;
using ring_buffer::single_buffer::generic_buffer::Buffer;

template <std::size_t K>
struct SimdState {
  Buffer<Lanes<K>> buffer;  // slot s, lane j: a median of state j; one index for all lanes
  Lanes<K> short_sums;      // lane j: state j's short_sum
  Lanes<K> long_sums;       // lane j: state j's long_sum

  // Lane j from states[j], j = 0 .. K − 1; every ring must be a full ring of
  // 34 slots, as seeding leaves it (the step reads 5 and 34 slots back).
  static SimdState make(std::span<core::State* const> states) {
    ORVIK_ASSERT(states.size() == K, "awesome oscillator lanes gathered from another number of states");
    std::array<const Buffer<double>*, K> rings{};
    for (std::size_t j = 0; j < K; ++j) {
      const Buffer<double>& b = states[j]->buffer;
      ORVIK_ASSERT(b.capacity == core::kLong && b.is_valid_ring() && b.is_full(),
                   "awesome oscillator lane without a full ring of 34 medians");
      rings[j] = &b;
    }
    return {ring_buffer::single_buffer::simd_buffer::from_f64_buffers<K>(rings),
            Lanes<K>::gather([&](std::size_t j) { return states[j]->short_sum; }),
            Lanes<K>::gather([&](std::size_t j) { return states[j]->long_sum; })};
  }

  // Lane j back into states[j]: its ring in the packed slots' order and
  // positions, its sums.
  void write_states(std::span<core::State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "awesome oscillator lanes scattered into another number of states");
    std::vector<Buffer<double>> rings = ring_buffer::single_buffer::simd_buffer::to_f64_buffers<K>(buffer);
    for (std::size_t j = 0; j < K; ++j) {
      states[j]->buffer = std::move(rings[j]);
      states[j]->short_sum = short_sums[j];
      states[j]->long_sum = long_sums[j];
    }
  }
};

// What the driver gives every lane: the multipliers and which optional lines
// are written (an unselected line is an empty window).
struct Settings {
  double short_multiplier = core::kShortMultiplier;
  double long_multiplier = core::kLongMultiplier;
  bool any = false;  // one of the three below
  bool short_sma = false;
  bool long_sma = false;
  bool medprice = false;
};

// A lane's record while the kernel walks it: its sums, the multipliers, and
// the watches of its two windows (window_watch.hpp), which forget a large
// median where the one-series sums do.
template <class T>
struct Lane {
  T short_sum{};
  T long_sum{};
  T short_multiplier{};
  T long_multiplier{};
  auto fields() { return std::tie(short_sum, long_sum, short_multiplier, long_multiplier); }
  window_watch::Watches<2> watches;  // the short window's, the long window's
};

// The bar's lines (ao, short_sma, long_sma) from a lane's sums.
template <class T>
[[gnu::always_inline]] inline std::array<T, 3> lines_of(const Lane<T>& s) {
  const T short_avg = s.short_multiplier * s.short_sum;
  const T long_avg = s.long_multiplier * s.long_sum;
  return {short_avg - long_avg, short_avg, long_avg};
}

// What the watched walk needs of a lane (lane_walk::watched): its taps are
// the median entering and the medians leaving the short and the long
// window, and both windows take in the entering median.
struct Watched {
  static constexpr std::size_t windows = 2;
  static constexpr std::size_t values = 0;
  static std::uint64_t span(const Lane<double>&, std::size_t k) { return k == 0 ? core::kShort : core::kLong; }
  template <std::size_t Taps>
  [[gnu::always_inline]] static std::array<double, 3> refresh(Lane<double>& s, const Lane<double>&, const std::array<const double*, Taps>& at,
                                       unsigned due) {
    if ((due & 1u) != 0) s.short_sum = core::afresh(at[1] + 1, core::kShort);
    if ((due & 2u) != 0) s.long_sum = core::afresh(at[2] + 1, core::kLong);
    return lines_of(s);
  }
};

inline constexpr auto lane_step = [](auto& r, const auto& x) {
  r.short_sum = core::slide(r.short_sum, x[0], x[1]);
  r.long_sum = core::slide(r.long_sum, x[0], x[2]);
  return lines_of(r);
};

// K lanes over one run: lane j's inputs are its high and low windows of the
// run (no bar before it), its outputs the windows of ao, short_sma, long_sma
// and medprice (empty where not selected). The run's length is lane 0's; the
// engine gives every lane of a group the same. The lanes' medians go into
// blocks of their own, the 34 before each block below it (from the packed
// ring at the start), which the walk reads as its taps; the packed ring then
// takes the run's last medians as stepping it bar by bar would have left it.
template <std::size_t K>
void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
              road_train::LaneStates<core::State, K> states, const Settings& s) {
  constexpr std::size_t kLong = core::kLong, kBlock = 1024, kStride = kLong + kBlock;
  const std::size_t run = inputs[0][0].size();
  SimdState<K> state = SimdState<K>::make(states);  // each ring oldest first from slot 0
  std::array<Lane<double>, K> lanes;
  std::array<Lane<double>*, K> records;
  std::vector<double> medians(K * kStride);
  for (std::size_t j = 0; j < K; ++j) {
    lanes[j] = {state.short_sums[j], state.long_sums[j], s.short_multiplier, s.long_multiplier, states[j]->watches};
    records[j] = &lanes[j];
    for (std::size_t slot = 0; slot < kLong; ++slot) medians[j * kStride + slot] = state.buffer.vals[slot][j];
  }
  for (std::size_t t0 = 0; t0 < run; t0 += kBlock) {
    const std::size_t len = std::min(kBlock, run - t0);
    lane_walk::TapList<K, 3> taps;
    lane_walk::LineList<K, 3> lines;
    for (std::size_t j = 0; j < K; ++j) {
      double* const m = medians.data() + j * kStride + kLong;
      const double *const high = inputs[j][0].data() + t0, *const low = inputs[j][1].data() + t0;
      for (std::size_t k = 0; k < len; ++k) m[k] = core::median_price(high[k], low[k]);
      if (s.medprice) std::copy(m, m + len, outputs[j][3].data() + t0);
      taps[j] = {m, m - core::kShort, m - kLong};
      lines[j] = {outputs[j][0].data() + t0, s.short_sma ? outputs[j][1].data() + t0 : nullptr,
                  s.long_sma ? outputs[j][2].data() + t0 : nullptr};
    }
    lane_walk::watched<Watched, K, Lane>(taps, lines, std::span<Lane<double>* const, K>(records), len, lane_step);
    // The last 34 medians lead the next block, and after the last, the ring.
    for (std::size_t j = 0; j < K; ++j) {
      double* const m = medians.data() + j * kStride;
      std::copy(m + len, m + len + kLong, m);
    }
  }
  if (run != 0) {
    // Slot t mod 34 holds bar t's median, for the run's last 34 bars t.
    for (std::size_t t = run - std::min(run, kLong); t < run; ++t)
      state.buffer.vals[t % kLong] =
          Lanes<K>::gather([&](std::size_t j) { return medians[j * kStride + (t + kLong - run)]; });
    state.buffer.resume_at(run % kLong);
  }
  state.short_sums = Lanes<K>::gather([&](std::size_t j) { return lanes[j].short_sum; });
  state.long_sums = Lanes<K>::gather([&](std::size_t j) { return lanes[j].long_sum; });
  state.write_states(states);
  for (std::size_t j = 0; j < K; ++j) states[j]->watches = lanes[j].watches;
}

}  // namespace orvik::indicators::simd_indicators::ao_simd
