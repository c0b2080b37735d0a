#pragma once
// Lane plumbing of the running-sum averages whose step reads a few values at
// fixed offsets in each lane's input window (trima, vwma, zlema): every
// stream is one pointer per lane, advanced one bar at a time, so lanes with
// different periods read different window positions at the same bar. The
// step itself is the core's template over double and Lanes<K>.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::window_lanes {

// Stream m of lane j starts at in[m][j]; bar t reads in[m][j][t].
template <std::size_t K, std::size_t M>
using Streams = std::array<std::array<const double*, K>, M>;

// Runs `step(const std::array<Lanes<K>, M>&) -> Lanes<K>` over `bars` bars,
// lane j's value of bar t going to out[j][t].
template <std::size_t K, std::size_t M, class Step>
void run(const Streams<K, M>& in, const std::array<double*, K>& out, std::size_t bars, Step&& step) {
  for (std::size_t t = 0; t < bars; ++t) {
    std::array<Lanes<K>, M> x;
    for (std::size_t m = 0; m < M; ++m) x[m] = Lanes<K>::gather([&](std::size_t j) { return in[m][j][t]; });
    const Lanes<K> y = step(x);
    for (std::size_t j = 0; j < K; ++j) out[j][t] = y[j];
  }
}

// Where input series `series` of each lane's window begins.
template <std::size_t K>
std::array<const double*, K> windows(road_train::LaneInputs<K> inputs, std::size_t series) {
  std::array<const double*, K> w{};
  for (std::size_t j = 0; j < K; ++j) w[j] = inputs[j][series].data();
  return w;
}

// Where each lane's one output line begins.
template <std::size_t K>
std::array<double*, K> lines(road_train::LaneOutputs<K> outputs) {
  std::array<double*, K> o{};
  for (std::size_t j = 0; j < K; ++j) o[j] = outputs[j][0].data();
  return o;
}

// Each lane's parameter record; the multi-option frames give every lane one.
template <class P, std::size_t K>
std::array<const P*, K> params(road_train::LaneParams<P, K> params) {
  std::array<const P*, K> p{};
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(params[j] != nullptr, "lane without its option set");
    p[j] = params[j];
  }
  return p;
}

// Field F of K records, lane j from the j-th, and back.
template <auto F, std::size_t K, class R>
Lanes<K> gather_field(std::span<R* const> records) {
  ORVIK_ASSERT(records.size() >= K, "fewer states than lanes");
  return Lanes<K>::gather([&](std::size_t j) { return records[j]->*F; });
}

template <auto F, std::size_t K, class R>
void scatter_field(const Lanes<K>& v, std::span<R* const> records) {
  ORVIK_ASSERT(records.size() >= K, "fewer states than lanes");
  for (std::size_t j = 0; j < K; ++j) records[j]->*F = v[j];
}

}  // namespace orvik::indicators::simd_indicators::window_lanes
