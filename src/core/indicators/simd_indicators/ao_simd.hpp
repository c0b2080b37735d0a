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
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/ao.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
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

// What a run carries from bar to bar: the packed ring's index and the sums.
template <std::size_t K>
struct Carry {
  std::uint64_t index;
  Lanes<K> short_sums;
  Lanes<K> long_sums;
};

template <std::size_t K>
struct Bar {
  Lanes<K> ao, short_avg, long_avg, m;
};

// One bar of every lane: the step of ao::cycle_ao over lane vectors.
template <std::size_t K>
[[gnu::always_inline]] inline Bar<K> step(Carry<K>& c, Lanes<K>* vals, const Lanes<K>& high, const Lanes<K>& low,
                                          const Lanes<K>& short_multiplier, const Lanes<K>& long_multiplier) {
  constexpr std::uint64_t capacity = core::kLong, back = core::kShort + 1;
  const Lanes<K> m = core::median_price(high, low);
  const Lanes<K> old_long = vals[c.index];
  vals[c.index] = m;
  c.index = c.index + 1 == capacity ? 0 : c.index + 1;
  const Lanes<K> old_short = vals[c.index >= back ? c.index - back : c.index + (capacity - back)];
  c.short_sums = core::slide(c.short_sums, m, old_short);
  c.long_sums = core::slide(c.long_sums, m, old_long);
  const Lanes<K> short_avg = short_multiplier * c.short_sums;
  const Lanes<K> long_avg = long_multiplier * c.long_sums;
  return {short_avg - long_avg, short_avg, long_avg, m};
}

// Two bars of one line, pair by pair turned back into each lane's two bars.
template <std::size_t K>
[[gnu::always_inline]] inline void store_two(const std::array<std::array<double*, 4>, K>& out, std::size_t k,
                                             std::size_t t, const Lanes<K>& first, const Lanes<K>& second) {
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) {
    Lanes<2> a, b;
    lane_walk::transpose(first.p[i], second.p[i], a.p[0], b.p[0]);
    a.store(out[2 * i][k] + t);
    b.store(out[2 * i + 1][k] + t);
  }
}

// Every bar of a run. With two lanes or more, two bars go together: one
// 16-byte load gives a lane's two bars and two shuffles turn a pair of
// lanes' loads into a pair per bar (and back for the stores), which costs
// less than a load and a store per lane and bar. What the loop reads goes by
// value, as parameters, so that it stays in registers across the stores.
template <std::size_t K, bool Extras>
[[gnu::flatten, gnu::noinline]] Carry<K> bars(Carry<K> c, Lanes<K>* const vals,
                                              const std::array<const double*, K> high,
                                              const std::array<const double*, K> low,
                                              const std::array<std::array<double*, 4>, K> out, const std::size_t run,
                                              const Settings s) {
  const Lanes<K> short_multiplier = Lanes<K>::splat(s.short_multiplier);
  const Lanes<K> long_multiplier = Lanes<K>::splat(s.long_multiplier);
  std::size_t t = 0;
  if constexpr (K >= 2) {
    for (; t + 2 <= run; t += 2) {
      Lanes<K> h0, h1, l0, l1;
      for (std::size_t i = 0; i < Lanes<K>::P; ++i) {
        lane_walk::transpose(Lanes<2>::load(high[2 * i] + t).p[0], Lanes<2>::load(high[2 * i + 1] + t).p[0],
                             h0.p[i], h1.p[i]);
        lane_walk::transpose(Lanes<2>::load(low[2 * i] + t).p[0], Lanes<2>::load(low[2 * i + 1] + t).p[0], l0.p[i],
                             l1.p[i]);
      }
      const Bar<K> first = step(c, vals, h0, l0, short_multiplier, long_multiplier);
      const Bar<K> second = step(c, vals, h1, l1, short_multiplier, long_multiplier);
      store_two(out, 0, t, first.ao, second.ao);
      if constexpr (Extras) {
        if (s.short_sma) store_two(out, 1, t, first.short_avg, second.short_avg);
        if (s.long_sma) store_two(out, 2, t, first.long_avg, second.long_avg);
        if (s.medprice) store_two(out, 3, t, first.m, second.m);
      }
    }
  }
  for (; t < run; ++t) {
    const Bar<K> v = step(c, vals, Lanes<K>::gather([&](std::size_t j) { return high[j][t]; }),
                          Lanes<K>::gather([&](std::size_t j) { return low[j][t]; }), short_multiplier,
                          long_multiplier);
    for (std::size_t j = 0; j < K; ++j) {
      out[j][0][t] = v.ao[j];
      if constexpr (Extras) {
        if (s.short_sma) out[j][1][t] = v.short_avg[j];
        if (s.long_sma) out[j][2][t] = v.long_avg[j];
        if (s.medprice) out[j][3][t] = v.m[j];
      }
    }
  }
  return c;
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
  const detail::Carry<K> carry{state.buffer.index, state.short_sums, state.long_sums};
  const detail::Carry<K> end = s.any ? detail::bars<K, true>(carry, state.buffer.vals.data(), high, low, out, run, s)
                                     : detail::bars<K, false>(carry, state.buffer.vals.data(), high, low, out, run, s);
  if (run != 0) {
    state.buffer.resume_at(end.index);
  }
  state.short_sums = end.short_sums;
  state.long_sums = end.long_sums;
  state.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::ao_simd
