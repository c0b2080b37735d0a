#pragma once
// The super smoother in lanes: K supersmoother::State values side by side,
// and the record the cycle walk advances. Every lane runs supersmoother::step,
// the one-series step itself, so its values and final state are bit for bit
// those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/supersmoother.hpp"

namespace orvik::indicators::simd_indicators::supersmoother_simd {

using State = indicators::supersmoother::State;
using Multipliers = indicators::supersmoother::Multipliers;

// K states side by side, for indicators that embed a supersmoother::State
// and advance K of them together.
template <std::size_t K>
struct SimdState : lane_walk::SideBySide<K, State, SimdState<K>> {
  Lanes<K> y1 = Lanes<K>::zero();
  Lanes<K> y2 = Lanes<K>::zero();
  Lanes<K> prev_real = Lanes<K>::zero();
  auto fields() { return std::tie(y1, y2, prev_real); }

  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& c2, const Lanes<K>& c3, const Lanes<K>& h) {
    return indicators::supersmoother::step(y1, y2, prev_real, x, c2, c3, h);
  }
};

// What the cycle walk advances for one lane: the filter and its weights, h
// being c1 × 0.5.
template <class T>
struct Lane {
  T y1{};
  T y2{};
  T prev_real{};
  T c2{};
  T c3{};
  T h{};
  auto fields() { return std::tie(y1, y2, prev_real, c2, c3, h); }
};

inline Lane<double> lane_of(const State& s, const Multipliers& m) {
  return {s.y1, s.y2, s.prev_real, std::get<0>(m), std::get<1>(m), indicators::supersmoother::input_weight(m)};
}
inline State state_of(const Lane<double>& l) { return {l.y1, l.y2, l.prev_real}; }

// What the shared filter frames use (filter_frames.hpp).
struct Filter {
  using State = supersmoother_simd::State;
  using IndicatorState = indicators::supersmoother::IndicatorState;
  using Multipliers = supersmoother_simd::Multipliers;
  template <class T>
  using Lane = supersmoother_simd::Lane<T>;
  static Multipliers multipliers(std::uint64_t n) { return indicators::supersmoother::multipliers(n); }
  static Lane<double> lane_of(const State& s, const Multipliers& m) { return supersmoother_simd::lane_of(s, m); }
  static State state_of(const Lane<double>& l) { return supersmoother_simd::state_of(l); }
  static auto step(auto& s, const auto& x) { return indicators::supersmoother::step(s.y1, s.y2, s.prev_real, x, s.c2, s.c3, s.h); }
};

}  // namespace orvik::indicators::simd_indicators::supersmoother_simd
