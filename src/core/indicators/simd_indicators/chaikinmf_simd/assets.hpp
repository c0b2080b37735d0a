#pragma once
// Chaikin money flow of several assets in lanes, a pair of lanes per pass as
// the line of ad_simd. A pass gathers its lanes' rings (all of the one period
// p) oldest first into two windows of p lane vectors that share one
// position, runs the one-series step lane-wise, and scatters the windows
// back. Each lane keeps the one-series watch of its sums (window_watch.hpp):
// four bars at a time the pass forms each lane's pairs' magnitudes first and
// lets its tracker look at them, and a lane's sums are taken afresh from its
// window where the one-series sums are. Every lane rounds as the one-series
// step, so outputs and sums are bit for bit those of the one-series call.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets {

using lane_walk::kPass;
using State = chaikinmf::IndicatorState;

// The lane state of a pass: its lanes' windows as lane vectors sharing one
// position; the sums and that position travel beside them (advance_pass).
template <std::size_t G>
struct Windows;
template <std::size_t K>
using SimdState = Windows<K>;

// The windows of one pass, reused by every pass of a run.
template <std::size_t G>
struct Windows {
  std::vector<Lanes<G>> money_flow, volume;
  explicit Windows(std::uint64_t period) : money_flow(period), volume(period) {}
};

// One pass of G lanes over `run` bars, the cmf of every bar into `out`.
//
// The scatter keeps each ring's own phase: a lane whose oldest pair sat in
// slot i gets its oldest pair after the run in slot (i + run) mod p, which is
// where the one-series step would have put it, so the saved state is the
// one-series state over the same bars.
template <std::size_t G>
void advance_pass(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run,
                  Windows<G>& w) {
  const std::uint64_t p = w.money_flow.size();
  double mfv_sum[G], volume_sum[G];
  for (std::size_t j = 0; j < G; ++j) {
    const chaikinmf::Ring& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == p && ring.count == p && ring.vals.size() == p && ring.index < p,
                 "chaikinmf lanes of one group hold windows of different lengths");
    mfv_sum[j] = states[j]->sums[0];
    volume_sum[j] = states[j]->sums[1];
  }
  // Gather, oldest first.
  const auto gather = [&](Windows<G>& w) {
    for (std::uint64_t k = 0; k < p; ++k) {
      std::uint64_t slot[G];
      for (std::size_t j = 0; j < G; ++j) {
        const std::uint64_t i = states[j]->buffer.index;
        slot[j] = k < p - i ? i + k : k - (p - i);
      }
      const chaikinmf::Pair& a = states[0]->buffer.vals[slot[0]];
      const chaikinmf::Pair& b = states[G - 1]->buffer.vals[slot[G - 1]];
      w.money_flow[k] = ad_simd::pair<G>(a[0], b[0]);
      w.volume[k] = ad_simd::pair<G>(a[1], b[1]);
    }
  };
  gather(w);

  std::array<window_watch::Tracker, G> watch;
  for (std::size_t j = 0; j < G; ++j) watch[j] = window_watch::Tracker::start(states[j]->watch, p);
  // The pass's sums and the slot of the window's oldest pair, carried by
  // value (ad_simd::watched_pass), and what the bars read and write.
  struct Running {
    Lanes<G> mfv_sums, volume_sums;
    std::uint64_t s;
  };
  Running now{ad_simd::load<G>(mfv_sum), ad_simd::load<G>(volume_sum), 0};
  Lanes<G>* const money_flow = w.money_flow.data();
  Lanes<G>* const volumes = w.volume.data();
  std::array<double*, G> cells;
  for (std::size_t j = 0; j < G; ++j) cells[j] = out[j];
  // The money flows the magnitudes formed, for the plain bars.
  ad_simd::Formed<G, 1> formed;
  // The magnitudes of lane j's pairs of bars t .. t + 3 (their flows kept).
  const auto magnitudes = [&](std::size_t j, std::size_t t) __attribute__((always_inline)) {
    const ad_simd::LaneBars& x = bars[j];
    const Quad volume = Quad::load(x[ad_simd::kVolume] + t);
    const Quad mfv = chaikinmf::money_flow_volume(Quad::load(x[ad_simd::kHigh] + t), Quad::load(x[ad_simd::kLow] + t),
                                                  Quad::load(x[ad_simd::kClose] + t), volume);
    formed.keep(j, t, 0, mfv);
    return chaikinmf::magnitude(mfv, volume);
  };
  // Bar t; the sums of the lanes of `fresh` taken afresh from their windows
  // after it.
  const auto step = [=, &w](Running x, std::size_t t, const Lanes<G>& mfv, unsigned fresh)
                        __attribute__((always_inline)) {
    const Lanes<G> volume = ad_simd::at<G>(bars, ad_simd::kVolume, t);
    x.mfv_sums = chaikinmf::move_sum(x.mfv_sums, mfv, money_flow[x.s]);
    x.volume_sums = chaikinmf::move_sum(x.volume_sums, volume, volumes[x.s]);
    money_flow[x.s] = mfv;
    volumes[x.s] = volume;
    if (fresh != 0) [[unlikely]]
      ad_simd::sums_afresh<G>(fresh, w.money_flow, w.volume, x.s, x.mfv_sums, x.volume_sums);
    ad_simd::put<G>(chaikinmf::value(x.mfv_sums, x.volume_sums), cells.data(), t);
    if (++x.s == p) x.s = 0;
    return x;
  };
  // One pass, the plain quotient: a window left without a traded bar has its
  // sums taken afresh by its watch (exactly 0), as on the one-series path, so
  // the ages need not be followed.
  now = ad_simd::watched_pass<G>(
      watch, run, w.money_flow, w.volume, now,
      [&](const Running&, std::size_t t) __attribute__((always_inline)) {
        const Lanes<G> volume = ad_simd::at<G>(bars, ad_simd::kVolume, t);
        return std::array<Lanes<G>, 2>{chaikinmf::money_flow_volume(ad_simd::at<G>(bars, ad_simd::kHigh, t),
                                                                    ad_simd::at<G>(bars, ad_simd::kLow, t),
                                                                    ad_simd::at<G>(bars, ad_simd::kClose, t), volume),
                                       volume};
      },
      [](const std::array<Lanes<G>, 2>& in) { return chaikinmf::magnitude(in[0], in[1]); },
      [&](Running x, std::size_t t, const std::array<Lanes<G>, 2>& in, unsigned fresh)
          __attribute__((always_inline)) { return step(x, t, in[0], fresh); },
      [&](Running x, std::size_t t) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (std::size_t k = t; k < t + 4; ++k) x = step(x, k, formed.at(k, 0), 0);
        return x;
      },
      magnitudes, [](double mfv, double volume) { return chaikinmf::magnitude(mfv, volume); });
  for (std::size_t j = 0; j < G; ++j) states[j]->watch = watch[j].stop(run);
  const std::uint64_t s = now.s;
  const Lanes<G> mfv_sums = now.mfv_sums, volume_sums = now.volume_sums;

  // Scatter: the window's oldest pair is now at position s.
  for (std::size_t j = 0; j < G; ++j) {
    chaikinmf::Ring& ring = states[j]->buffer;
    ring.move_on(run);
    std::uint64_t slot = ring.index;
    std::uint64_t from = s;
    for (std::uint64_t k = 0; k < p; ++k) {
      ring.vals[slot] = chaikinmf::make_pair(w.money_flow[from].p[0][j], w.volume[from].p[0][j]);
      if (++slot == p) slot = 0;
      if (++from == p) from = 0;
    }
    states[j]->sums = chaikinmf::make_pair(mfv_sums.p[0][j], volume_sums.p[0][j]);
    states[j]->traded_age = 0.0;  // not followed, as on the one-series path
  }
}

template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run) {
  constexpr std::size_t G = std::min(K, kPass);
  Windows<G> w(states[0]->buffer.capacity);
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
