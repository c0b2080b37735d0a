#pragma once
// Chaikin money flow of several assets in lanes, a pair of lanes per pass as
// the line of ad_simd. A pass gathers its lanes' rings (all of the one period
// p) oldest first into two windows of p lane vectors that share one
// position, runs the one-series step lane-wise, and scatters the windows
// back. Each lane's sums are taken afresh where the one-series sums are
// (window_watch::run, a window a lane, each watching its pairs as the
// one-series call does), from its window oldest first as the one-series
// step takes them; as there, the plain quotient (a window left without a
// traded bar has its sums taken afresh, both exactly 0, and reads NaN),
// that NaN the option lanes' (chaikinmf::value over whether the window
// holds a traded bar, looked up where a lane reads NaN). Every lane rounds
// as the one-series step, so outputs, sums and saved rings are bit for bit
// those of the one-series call (a NaN's sign apart).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/pair_windows.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets {

using lane_walk::kPass;
using State = chaikinmf::IndicatorState;

// What a pass of a pair of lanes (T Lanes<2>, or Lanes<1>) carries from bar
// to bar, by value (in registers).
template <class T>
struct Carried {
  T mfv, volume;     // the sums
  std::uint64_t at;  // the windows' oldest slot
};

// What a pass of a group of K lanes carries.
template <std::size_t K>
using SimdState = Carried<Lanes<K>>;

// One pass of G lanes over `run` bars, the cmf of every bar into `out`.
//
// The scatter keeps each ring's own phase: a lane whose oldest pair sat in
// slot i gets its oldest pair after the run in slot (i + run) mod p, which is
// where the one-series step would have put it, so the saved state is the
// one-series state over the same bars.
template <std::size_t G>
void advance_pass(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run,
                  pair_windows::Windows<G>& w) {
  const std::uint64_t p = w.period();
  for (std::size_t j = 0; j < G; ++j) {
    const chaikinmf::Ring& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == p && ring.count == p && ring.vals.size() == p && ring.index < p,
                 "chaikinmf lanes of one group hold windows of different lengths");
  }
  w.gather([&](std::size_t j) { return states[j]->buffer.index; },
           [&](std::size_t j, std::uint64_t slot, std::size_t i) { return states[j]->buffer.vals[slot][i]; });
  const auto magnitudes = pair_windows::each_lane<G>([&](std::size_t j) {
    const ad_simd::LaneBars& b = bars[j];
    return chaikinmf::watched_pairs(*states[j], b[ad_simd::kHigh], b[ad_simd::kLow], b[ad_simd::kClose],
                                    b[ad_simd::kVolume]);
  });
  Carried<Lanes<G>> c{ad_simd::pair<G>(states[0]->sums[0], states[G - 1]->sums[0]),
                      ad_simd::pair<G>(states[0]->sums[1], states[G - 1]->sums[1]), 0};
  Lanes<G>* const money_flow = w.series[0].data();
  Lanes<G>* const volume = w.series[1].data();
  std::array<window_age::Asked, G> asked_of;
  window_age::Asked* const asked = asked_of.data();
  // Bar t; the sums of the lanes in `fresh` taken afresh from their windows
  // after it.
  const auto step = [=](Carried<Lanes<G>> x, std::size_t t, unsigned fresh) __attribute__((always_inline)) {
    const Lanes<G> v = ad_simd::at<G>(bars, ad_simd::kVolume, t);
    const Lanes<G> mfv =
        chaikinmf::money_flow_volume(ad_simd::at<G>(bars, ad_simd::kHigh, t), ad_simd::at<G>(bars, ad_simd::kLow, t),
                                     ad_simd::at<G>(bars, ad_simd::kClose, t), v);
    x.mfv = chaikinmf::move_sum(x.mfv, mfv, money_flow[x.at]);
    x.volume = chaikinmf::move_sum(x.volume, v, volume[x.at]);
    money_flow[x.at] = mfv;
    volume[x.at] = v;
    if (++x.at == p) x.at = 0;
    if (fresh != 0) [[unlikely]]
      pair_windows::afresh<G>({&x.mfv, &x.volume}, {money_flow, volume}, p, x.at, fresh);
    Lanes<G> value = chaikinmf::value(x.mfv, x.volume);
    if (numeric::any_set(value != value)) [[unlikely]] {
      numeric::Mask<G> traded;
      for (std::size_t j = 0; j < G; ++j) {
        const bool any = asked[j].holds(static_cast<std::int64_t>(t), p, [&](std::uint64_t k) {
          return volume[window_age::slot_back(x.at, p, k)].p[0][j] != 0.0;
        });
        traded.p[0][j] = any ? -1 : 0;
      }
      if constexpr (G == 1) traded.p[0][1] = traded.p[0][0];
      value = chaikinmf::value(x.mfv, x.volume, traded);
    }
    ad_simd::put<G>(value, out, t);
    return x;
  };
  c = pair_windows::run<G>(c, states, p, run, magnitudes, step);

  // Scatter: the window's oldest pair is now at position c.at.
  for (std::size_t j = 0; j < G; ++j) {
    chaikinmf::Ring& ring = states[j]->buffer;
    w.scatter(j, c.at, ring, run, [&](std::uint64_t slot, double money_flow, double volume) {
      ring.vals[slot] = chaikinmf::make_pair(money_flow, volume);
    });
    states[j]->sums = chaikinmf::make_pair(c.mfv.p[0][j], c.volume.p[0][j]);
    states[j]->traded_age = window_age::kUnknown;  // found from the ring where asked
  }
}

// K lanes of one period over `run` bars, the cmf of every bar into `out`.
template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run) {
  if (run == 0) return;
  constexpr std::size_t G = std::min(K, kPass);
  pair_windows::Windows<G> w(states[0]->buffer.capacity);
  for (std::size_t j = 0; j < K; j += G) advance_pass<G>(states + j, bars + j, out + j, run, w);
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::chaikinmf::IndicatorState;
  static constexpr std::size_t outputs = 1;
  static constexpr const char* kWithoutSeries = "chaikinmf lane without its four input series";
  static constexpr const char* kWithoutOptions = "chaikinmf lane without its option set";
  static constexpr auto min_length = indicators::chaikinmf::min_length;
  static constexpr auto valid_options = indicators::chaikinmf::valid_options;
  static std::array<std::size_t, 1> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs) {
    return {length - p};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 1>&) {
    return IndicatorState::init_state(in, p);
  }
  template <std::size_t K>
  static void advance(State* const* states, const ad_simd::LaneBars* bars, const lane_walk::LineList<K, 1>& lines,
                      std::size_t run) {
    std::array<double*, K> cells;
    for (std::size_t j = 0; j < K; ++j) cells[j] = lines[j][0];
    assets::advance<K>(states, bars, cells.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets
