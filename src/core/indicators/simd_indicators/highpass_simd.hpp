#pragma once
// The high-pass filter in lanes: K highpass::State values side by side, and
// the record the cycle walk advances. Every lane runs highpass::step, the
// one-series step itself, so its values and final state are bit for bit
// those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/highpass.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::highpass_simd {

using State = indicators::highpass::State;
using Multipliers = indicators::highpass::Multipliers;

// K states side by side, for indicators that embed a highpass::State and
// advance K of them together.
template <std::size_t K>
struct SimdState : lane_walk::SideBySide<K, State, SimdState<K>> {
  Lanes<K> y1 = Lanes<K>::zero();
  Lanes<K> prev_real = Lanes<K>::zero();
  auto fields() { return std::tie(y1, prev_real); }

  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& a1, const Lanes<K>& g) {
    return indicators::highpass::step(y1, prev_real, x, a1, g);
  }
};

// What the cycle walk advances for one lane: the filter and its multipliers.
template <class T>
struct Lane {
  T y1{};
  T prev_real{};
  T a1{};
  T g{};
  auto fields() { return std::tie(y1, prev_real, a1, g); }
};

inline Lane<double> lane_of(const State& s, const Multipliers& m) { return {s.y1, s.prev_real, m.first, m.second}; }
inline State state_of(const Lane<double>& l) { return {l.y1, l.prev_real}; }

// What the shared filter frames use (filter_frames.hpp).
struct Filter {
  using State = highpass_simd::State;
  using IndicatorState = indicators::highpass::IndicatorState;
  using Multipliers = highpass_simd::Multipliers;
  template <class T>
  using Lane = highpass_simd::Lane<T>;
  static Multipliers multipliers(std::uint64_t n) { return indicators::highpass::multipliers(n); }
  static Lane<double> lane_of(const State& s, const Multipliers& m) { return highpass_simd::lane_of(s, m); }
  static State state_of(const Lane<double>& l) { return highpass_simd::state_of(l); }
  static auto step(auto& s, const auto& x) { return indicators::highpass::step(s.y1, s.prev_real, x, s.a1, s.g); }
};

}  // namespace orvik::indicators::simd_indicators::highpass_simd
