#pragma once
// The awesome oscillator's lanes over assets: K `ao::State`s side by side
// while a kernel steps them together. Their rings are packed into one ring of
// lane vectors that every lane advances at one index (the gather lays each
// window out oldest first, so a full ring starts at slot 0), and their sums
// into two lane vectors. Every lane performs the one-series step's operations
// in its order (ao::median_price, ao::slide, the products by the
// multipliers), so its values and sums are the one-series path's bit for
// bit; a state scattered back holds its window in the packed ring's rotation,
// which can differ from the one-series rotation but continues alike.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "fault.hpp"
#include "indicators/ao.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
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

namespace detail {

// One bar of every lane: the step of ao::cycle_ao over lane vectors. The
// packed ring's index and storage, and the sums, are the caller's locals.
template <std::size_t K, bool Extras>
inline void bar(const std::array<const double*, K>& high, const std::array<const double*, K>& low,
                const std::array<std::array<double*, 4>, K>& out, std::size_t t, Lanes<K>* vals,
                std::uint64_t& index, Lanes<K>& short_sums, Lanes<K>& long_sums, const Settings& s) {
  constexpr std::uint64_t capacity = core::kLong, back = core::kShort + 1;
  const Lanes<K> m = core::median_price(Lanes<K>::gather([&](std::size_t j) { return high[j][t]; }),
                                        Lanes<K>::gather([&](std::size_t j) { return low[j][t]; }));
  const Lanes<K> old_long = vals[index];
  vals[index] = m;
  index = index + 1 == capacity ? 0 : index + 1;
  const Lanes<K> old_short = vals[index >= back ? index - back : index + (capacity - back)];
  short_sums = core::slide(short_sums, m, old_short);
  long_sums = core::slide(long_sums, m, old_long);
  const Lanes<K> short_avg = s.short_multiplier * short_sums;
  const Lanes<K> long_avg = s.long_multiplier * long_sums;
  const Lanes<K> ao = short_avg - long_avg;
  for (std::size_t j = 0; j < K; ++j) {
    out[j][0][t] = ao[j];
    if constexpr (Extras) {
      if (s.short_sma) out[j][1][t] = short_avg[j];
      if (s.long_sma) out[j][2][t] = long_avg[j];
      if (s.medprice) out[j][3][t] = m[j];
    }
  }
}

template <std::size_t K, bool Extras>
void bars(const std::array<const double*, K>& high, const std::array<const double*, K>& low,
          const std::array<std::array<double*, 4>, K>& out, std::size_t run, SimdState<K>& state,
          const Settings& s) {
  Lanes<K>* const vals = state.buffer.vals.data();
  std::uint64_t index = state.buffer.index;
  Lanes<K> short_sums = state.short_sums, long_sums = state.long_sums;
  for (std::size_t t = 0; t < run; ++t) bar<K, Extras>(high, low, out, t, vals, index, short_sums, long_sums, s);
  if (run != 0) {
    state.buffer.index = index;
    state.buffer.prev_idx = index == 0 ? core::kLong - 1 : index - 1;
  }
  state.short_sums = short_sums;
  state.long_sums = long_sums;
}

}  // namespace detail

// K lanes over one run: lane j's inputs are its high and low windows of the
// run (no bar before it), its outputs the windows of ao, short_sma, long_sma
// and medprice (empty where not selected). The run's length is lane 0's; the
// engine gives every lane of a group the same.
template <std::size_t K>
void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
              road_train::LaneStates<core::State, K> states, const Settings& s) {
  const std::size_t run = inputs[0][0].size();
  std::array<const double*, K> high{}, low{};
  std::array<std::array<double*, 4>, K> out{};
  for (std::size_t j = 0; j < K; ++j) {
    high[j] = inputs[j][0].data();
    low[j] = inputs[j][1].data();
    for (std::size_t k = 0; k < 4; ++k) out[j][k] = outputs[j][k].data();
  }
  SimdState<K> state = SimdState<K>::make(states);
  if (s.any)
    detail::bars<K, true>(high, low, out, run, state, s);
  else
    detail::bars<K, false>(high, low, out, run, state, s);
  state.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::ao_simd
