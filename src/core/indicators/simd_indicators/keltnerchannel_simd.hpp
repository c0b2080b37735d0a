#pragma once
// The Keltner channel lanes: a lane's record is the core's running state and
// its factors. The lanes run keltnerchannel::Running::step, the one-series
// step itself (the average true range through atr::step), so every lane's
// values and final state are bit for bit those of the one-series
// calculation, NaN and inverted bars included.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::keltnerchannel_simd {

using State = indicators::keltnerchannel::State;

template <class T>
struct Lane : indicators::keltnerchannel::Running<T> {
  T t{}, u{};  // the average true range's factor pair
  T a{}, b{};  // the EMA's factor pair
  T width{};   // the step, in average true ranges
  auto fields() { return std::tie(this->atr, this->prev_close, this->ema, t, u, a, b, width); }
};

inline Lane<double> lane(const State& s, const indicators::keltnerchannel::Multipliers& m, double step) {
  return {s.running(), m.first.first, m.first.second, m.second.first, m.second.second, step};
}
inline State state(const Lane<double>& l) {
  State s;
  s.store(l);
  return s;
}

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::keltnerchannel_simd
