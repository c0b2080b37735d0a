#pragma once
// The Hilbert transform in lanes: K hilberttransform::State values side by
// side (their seven-slot rings, and their roofing states as the roofing
// filter's lane state), and the walk of a lane group over one run. Every
// lane runs hilberttransform::step, the one-series step itself, so its
// values, its roofing state and its ring (oldest to newest) are bit for bit
// those of the one-series calculation.
//
// The rings of all lanes move together, one index for all: gathering puts
// every lane's values oldest first from slot 0 with index 0 and takes the
// count of the first lane (every gathered state is seeded, its ring full),
// and scattering writes the slots back as they stand. A state that ran in
// lanes therefore continues exactly as the one-series state does; its saved
// ring shows the rotation reached since its last gathering (r mod 7 after a
// run of r bars), which differs from the one-series positions only when its
// bars were split over several runs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/hilberttransform.hpp"
#include "indicators/simd_indicators/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/roofingfilter_simd.hpp"
#include "ring_buffer/fixed_single_buffer/aged_window.hpp"
#include "ring_buffer/fixed_single_buffer/simd_buffer.hpp"

namespace orvik::indicators::simd_indicators::hilberttransform_simd {

using State = indicators::hilberttransform::State;
using Multipliers = indicators::hilberttransform::Multipliers;
using Coefficients = indicators::roofingfilter::Coefficients<double>;
using ring_buffer::fixed_single_buffer::aged_window::AgedWindow;
using ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer;
namespace aged_window = ring_buffer::fixed_single_buffer::aged_window;
namespace simd_buffer = ring_buffer::fixed_single_buffer::simd_buffer;

template <std::size_t K>
struct SimdState {
  // The ring as an aged window (the step's taps at fixed places), with the
  // shared count and the bars stepped since the gathering, from which the
  // scatter places the slots where the ring's own pushes would have.
  AgedWindow<Lanes<K>, 7> buffer;
  roofingfilter_simd::SimdState<K> rf_state;
  std::uint64_t count = 0;
  std::uint64_t bars = 0;

  // Lane j from states[j]; entries past K are not read.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer Hilbert transform states than lanes");
    std::array<const FixedRingBuffer<double, 7>*, K> rings;
    std::array<indicators::roofingfilter::State*, K> filters;
    for (std::size_t j = 0; j < K; ++j) {
      rings[j] = &states[j]->buffer;
      filters[j] = &states[j]->rf_state;
    }
    const auto packed = simd_buffer::from_f64_buffers<K, 7>(std::span<const FixedRingBuffer<double, 7>* const>(rings));
    return {aged_window::load(packed), roofingfilter_simd::SimdState<K>::gather(filters), packed.count, 0};
  }

  // Lane j into states[j] for every state given (at most K): the slots in
  // slot order with the shared index and count, no rotation back.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more Hilbert transform states than lanes");
    FixedRingBuffer<Lanes<K>, 7> packed{{}, 0, count};
    aged_window::store(buffer, packed, bars);
    std::array<indicators::roofingfilter::State*, K> filters{};
    for (std::size_t j = 0; j < states.size(); ++j) {
      State& s = *states[j];
      for (std::size_t k = 0; k < 7; ++k) s.buffer.vals[k] = packed.vals[k][j];
      s.buffer.index = packed.index;
      s.buffer.count = packed.count;
      filters[j] = &s.rf_state;
    }
    rf_state.write_states(std::span(filters).first(states.size()));
  }

  // One bar of every lane: returns the components, `roofing` and `highpass`
  // the filter values.
  [[gnu::always_inline]] indicators::hilberttransform::Components<Lanes<K>> step(
      const Lanes<K>& x, const indicators::roofingfilter::Coefficients<Lanes<K>>& c, Lanes<K>& roofing,
      Lanes<K>& highpass) {
    ++bars;
    return indicators::hilberttransform::step(*this, x, c, roofing, highpass);
  }
};

using lane_pairs::pair;
using lane_pairs::put;

template <std::size_t G>
inline indicators::roofingfilter::Coefficients<Lanes<G>> pair(const Coefficients& a, const Coefficients& b) {
  return {pair<G>(a.c2, b.c2), pair<G>(a.c3, b.c3), pair<G>(a.h, b.h), pair<G>(a.a1, b.a1), pair<G>(a.g, b.g)};
}

namespace detail {

// The bar loop of one pair, with the optional lines known at compile time.
// Flattened: every step, ring access and lane operation is inlined into the
// loop, so the pair's state stays in registers between bars.
template <std::size_t G, bool Roofing, bool Highpass>
[[gnu::flatten]] void walk(SimdState<G>& state, const indicators::roofingfilter::Coefficients<Lanes<G>>& coefficients,
                           const std::array<const double*, 2>& x, const std::array<std::array<double*, 4>, 2>& out,
                           std::size_t bars) {
  // Local copies: stores to the lines may alias anything behind a reference.
  SimdState<G> s = state;
  const indicators::roofingfilter::Coefficients<Lanes<G>> c = coefficients;
  const double* const xa = x[0];
  const double* const xb = x[1];
  for (std::size_t t = 0; t < bars; ++t) {
    Lanes<G> r, h;
    const auto v = s.step(pair<G>(xa[t], xb[t]), c, r, h);
    put<G>(v.in_phase, out[0][0], out[1][0], t);
    put<G>(v.quadrature, out[0][1], out[1][1], t);
    if constexpr (Roofing) put<G>(r, out[0][2], out[1][2], t);
    if constexpr (Highpass) put<G>(h, out[0][3], out[1][3], t);
  }
  state = s;
}

}  // namespace detail

// One run of a lane group into the in-phase and quadrature lines and, where
// selected, the roofing and high-pass lines, a pair of lanes at a time over
// the whole run: the pair's states are gathered once, stepped bar by bar,
// and scattered once. Lane j reads its own series, or lane 0's when
// `shared` (all option sets stand at the same bar of the one series);
// `coefficients_of(j)` gives lane j's coefficients.
template <std::size_t K, class CoefficientsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         bool shared, CoefficientsOf&& coefficients_of) {
  constexpr std::size_t G = std::min<std::size_t>(K, 2);
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "Hilbert transform lane group without its lines");
  const std::size_t bars = outputs[0][0].size();
  // The selection is common to every lane of a call.
  const bool roofing = !outputs[0][2].empty(), highpass = !outputs[0][3].empty();
  for (std::size_t j = 0; j < K; j += G) {
    const std::size_t b = j + G - 1;  // the pair's second lane (the first again for a lone lane)
    const std::array<State*, G> lanes = [&] {
      if constexpr (G == 1) return std::array<State*, 1>{states[j]};
      else return std::array<State*, 2>{states[j], states[b]};
    }();
    SimdState<G> s = SimdState<G>::gather(lanes);
    const auto c = pair<G>(coefficients_of(j), coefficients_of(b));
    const std::array<const double*, 2> x = {(shared ? inputs[0] : inputs[j])[0].data(),
                                            (shared ? inputs[0] : inputs[b])[0].data()};
    std::array<std::array<double*, 4>, 2> out{};
    for (std::size_t k = 0; k < 4; ++k) {
      out[0][k] = outputs[j][k].data();
      out[1][k] = outputs[b][k].data();
    }
    if (roofing && highpass) detail::walk<G, true, true>(s, c, x, out, bars);
    else if (roofing) detail::walk<G, true, false>(s, c, x, out, bars);
    else if (highpass) detail::walk<G, false, true>(s, c, x, out, bars);
    else detail::walk<G, false, false>(s, c, x, out, bars);
    s.write_states(lanes);
  }
}

}  // namespace orvik::indicators::simd_indicators::hilberttransform_simd
