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
#include "indicators/simd_indicators/cycle_walk.hpp"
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

// One run of a lane group into the in-phase and quadrature lines and, where
// selected, the roofing and high-pass lines, G lanes at a time over the whole
// run (cycle_walk): the states are gathered once, stepped bar by bar, and
// scattered once. Lane j reads its own series, or lane 0's when `shared` (all
// option sets stand at the same bar of the one series);
// `coefficients_of(j)` gives lane j's coefficients.
template <std::size_t K, class CoefficientsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         bool shared, CoefficientsOf&& coefficients_of) {
  constexpr std::size_t G = cycle_walk::width<K, 2>;
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "Hilbert transform lane group without its lines");
  cycle_walk::pairs_or_each(
      [&] {
        for (std::size_t j = 0; j < K; j += G) {
          std::array<State*, G> lanes;
          for (std::size_t g = 0; g < G; ++g) lanes[g] = states[j + g];
          const auto each = [&](auto field) {
            return cycle_walk::lanes_of<G>(j, [&](std::size_t i) { return coefficients_of(i).*field; });
          };
          const indicators::roofingfilter::Coefficients<Lanes<G>> c = {
              each(&Coefficients::c2), each(&Coefficients::c3), each(&Coefficients::h), each(&Coefficients::a1),
              each(&Coefficients::g)};
          SimdState<G> s = cycle_walk::walk<G, 4>(
              SimdState<G>::gather(lanes), cycle_walk::series_of<G>(inputs, j, shared),
              cycle_walk::lines_of<G, 4>(outputs, j), outputs[0][0].size(),
              [=](SimdState<G>& r, const Lanes<G>& x) {
                Lanes<G> roofing, highpass;
                const auto v = r.step(x, c, roofing, highpass);
                return std::array{v.in_phase, v.quadrature, roofing, highpass};
              });
          s.write_states(lanes);
        }
      },
      [&] {
        // Six calls into the maths library a bar, each spilling a pair's
        // state (21 vectors): lane by lane on the one-series loop is faster.
        // The ring is then laid out as the pairs leave it.
        for (std::size_t j = 0; j < K; ++j) {
          State& s = *states[j];
          s.run((shared ? inputs[0] : inputs[j])[0], coefficients_of(j), outputs[j][0], outputs[j][1],
                outputs[j][2], outputs[j][3]);
          FixedRingBuffer<double, 7> ring{{}, 0, s.buffer.count};
          aged_window::store(aged_window::load(s.buffer), ring, outputs[0][0].size());
          s.buffer = ring;
        }
      });
}

}  // namespace orvik::indicators::simd_indicators::hilberttransform_simd
