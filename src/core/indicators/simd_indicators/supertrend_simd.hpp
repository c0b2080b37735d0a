#pragma once
// The SuperTrend lanes: a lane's record is the core's running state (the
// trend a lane mask, so that the bar step chooses between the bands with
// blends) and its factors. The lanes run supertrend::Running::step, the
// one-series step itself (the average true range through atr::step), so
// every lane's values and final state are bit for bit those of the
// one-series calculation, NaN and inverted bars included.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/supertrend.hpp"

namespace orvik::indicators::simd_indicators::supertrend_simd {

using State = indicators::supertrend::State;

template <class T>
struct Lane : indicators::supertrend::Running<T, lane_walk::MaskOf<T>> {
  T carry{};   // t
  T weight{};  // a
  T width{};   // the step, in average true ranges
  auto fields() {
    return std::tie(this->atr, this->prev_close, this->prev_st, this->prev_ub, this->prev_lb, this->trend, carry,
                    weight, width);
  }
};

// The lane record over K lanes at once, in both batch forms.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

inline Lane<double> lane(const State& s, const indicators::supertrend::Multipliers& m, double step) {
  return {s.running(), m.first, m.second, step};
}
inline State state(const Lane<double>& l) {
  State s;
  s.store(l);
  return s;
}

}  // namespace orvik::indicators::simd_indicators::supertrend_simd
