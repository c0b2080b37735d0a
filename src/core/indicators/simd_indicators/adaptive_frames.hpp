#pragma once
// What the batch frames of the adaptive averages (ef, kama, vidya) share.
// Their seeding writes the first cell of the main line itself, so the engine
// sees each line from a per-line offset rather than whole (which the generic
// frames in frames.hpp assume): the frame allocates every line at its final
// length, seeds, hands the engine the tails, and gets back one state per lane
// in the caller's order.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "types.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adaptive_frames {

// `line` from cell `from` on, or the empty line itself when not selected.
inline road_train::OutWindow tail(std::vector<double>& line, std::size_t from) {
  return line.empty() ? road_train::OutWindow() : road_train::OutWindow(line).subspan(from);
}

// One lane after seeding: its lines at final length, the windows the engine
// writes, its seeded state and its warm-up (the lookback and the first bar
// the kernels compute).
template <class S, class P = road_train::NoParams>
struct Lane {
  indicator_types::Outputs lines;
  std::vector<road_train::OutWindow> windows;
  S state;
  std::uint64_t warm_up = 0;
  const P* params = nullptr;
};

// Drives N seeded lanes over their series and returns every lane's lines
// with make(i, final state) in the caller's order.
template <class IS, class S, class P, std::size_t N, class Driver, class Make>
indicator_types::BatchCalculation<IS> drive(const std::array<std::span<const double>, N>& series,
                                            std::vector<Lane<S, P>>& lanes, const Driver& driver, Make&& make) {
  road_train::PrimeMover<S, P, N> mover;
  for (std::size_t i = 0; i < N; ++i) {
    mover.add_asset({.inputs = {series[i]},
                     .outputs = lanes[i].windows,
                     .state = std::move(lanes[i].state),
                     .index = i,
                     .start = 0,
                     .lookback = lanes[i].warm_up,
                     .input_pos = lanes[i].warm_up,
                     .output_pos = 0,
                     .params = lanes[i].params});
  }
  std::vector<S> finals = std::move(mover).drive(driver);

  indicator_types::BatchCalculation<IS> result;
  result.outputs.reserve(N);
  result.states.reserve(N);
  for (std::size_t i = 0; i < N; ++i) {
    result.outputs.push_back(std::move(lanes[i].lines));
    result.states.push_back(make(i, std::move(finals[i])));
  }
  return result;
}

// The period of the ratio-driven frames (ef, kama) over N assets: every
// asset must hold p + 1 values (saturating) before the period is judged; a
// period below 1, NaN too, is then InvalidOptions.
template <std::size_t N>
types::Result<std::uint64_t> period_over_assets(const std::array<indicator_types::Inputs<1>, N>& assets,
                                                double period) {
  const std::uint64_t p = common::to_count(period);
  for (const indicator_types::Inputs<1>& a : assets)
    if (a[0].size() < common::sat_add(p, 1)) return types::fail(types::IndicatorError::NotEnoughData);
  if (!common::valid_period(period)) return types::fail(types::IndicatorError::InvalidOptions);
  return p;
}

// The periods of the ratio-driven frames over N option sets: the series must
// serve the longest before any period is judged.
template <std::size_t N>
types::Result<std::array<std::uint64_t, N>> periods_over_sets(std::span<const double> x,
                                                               const std::array<std::array<double, 1>, N>& sets) {
  std::array<std::uint64_t, N> p;
  std::uint64_t need = 0;
  for (std::size_t i = 0; i < N; ++i) {
    p[i] = common::to_count(sets[i][0]);
    need = std::max(need, common::sat_add(p[i], 1));
  }
  if (auto ok = common::validate_inputs({x}, need); !ok) return types::fail(ok.error());
  for (const auto& set : sets)
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
  return p;
}

// The one series of a multi-option call, once per lane.
template <std::size_t N>
std::array<std::span<const double>, N> same_series(std::span<const double> x) {
  std::array<std::span<const double>, N> s;
  s.fill(x);
  return s;
}

// The first series of each asset.
template <std::size_t N>
std::array<std::span<const double>, N> first_series(const std::array<indicator_types::Inputs<1>, N>& assets) {
  std::array<std::span<const double>, N> s;
  for (std::size_t i = 0; i < N; ++i) s[i] = assets[i][0];
  return s;
}

}  // namespace orvik::indicators::simd_indicators::adaptive_frames
