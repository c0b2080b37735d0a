#pragma once
// The Chaikin oscillator in lanes, a pair of lanes per pass as the line of
// ad_simd. The line takes the lanes' accumulation (the product rounded
// before the addition, the one-series range guard); both averages take the
// one-series step adosc::smooth, so they round as the one-series path does
// on the line they are given.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::adosc_simd {

using ad_simd::kPass;

// G lanes of adosc::State side by side, gathered at the start of a pass and
// written back at its end.
template <std::size_t G>
struct SimdState {
  Lanes<G> ad, short_ema, long_ema;

  explicit SimdState(adosc::State* const* states) {
    double a[G], s[G], l[G];
    for (std::size_t j = 0; j < G; ++j) {
      a[j] = states[j]->ad;
      s[j] = states[j]->short_ema;
      l[j] = states[j]->long_ema;
    }
    ad = ad_simd::load<G>(a);
    short_ema = ad_simd::load<G>(s);
    long_ema = ad_simd::load<G>(l);
  }

  void write_states(adosc::State* const* states) const {
    for (std::size_t j = 0; j < G; ++j) *states[j] = {ad.p[0][j], short_ema.p[0][j], long_ema.p[0][j]};
  }
};

// The factor pairs of G lanes.
template <std::size_t G>
struct Weights {
  Lanes<G> short_weight, short_carry, long_weight, long_carry;

  explicit Weights(const adosc::Multipliers* const* m) {
    double sw[G], sc[G], lw[G], lc[G];
    for (std::size_t j = 0; j < G; ++j) {
      sw[j] = m[j]->first.first;
      sc[j] = m[j]->first.second;
      lw[j] = m[j]->second.first;
      lc[j] = m[j]->second.second;
    }
    short_weight = ad_simd::load<G>(sw);
    short_carry = ad_simd::load<G>(sc);
    long_weight = ad_simd::load<G>(lw);
    long_carry = ad_simd::load<G>(lc);
  }
};

// One lane's output cells for the bars of a pass, in the order of the
// outputs: adosc, short_ema, long_ema, ad. An optional line is null where the
// lane writes nothing (not selected, or no cell at all).
using LaneLines = std::array<double*, 4>;

// One pass of G lanes over `run` bars; `next_ad(t, ad)` gives the line after
// bar t of the pass.
template <std::size_t G, class NextAd>
void advance_pass(adosc::State* const* states, const adosc::Multipliers* const* multipliers,
                  const LaneLines* lines, std::size_t run, NextAd&& next_ad) {
  SimdState<G> s(states);
  const Weights<G> w(multipliers);
  double* osc[G];
  bool optional = false;
  for (std::size_t j = 0; j < G; ++j) {
    osc[j] = lines[j][0];
    for (std::size_t k = 1; k < 4; ++k) optional = optional || lines[j][k] != nullptr;
  }
  for (std::size_t t = 0; t < run; ++t) {
    s.ad = next_ad(t, s.ad);
    const Lanes<G> v = adosc::smooth(s.ad, s.short_ema, s.long_ema, w.short_weight, w.short_carry, w.long_weight,
                                     w.long_carry);
    ad_simd::put<G>(v, osc, t);
    if (optional) {
      for (std::size_t j = 0; j < G; ++j) {
        if (lines[j][1] != nullptr) lines[j][1][t] = s.short_ema.p[0][j];
        if (lines[j][2] != nullptr) lines[j][2][t] = s.long_ema.p[0][j];
        if (lines[j][3] != nullptr) lines[j][3][t] = s.ad.p[0][j];
      }
    }
  }
  s.write_states(states);
}

// Where one lane (counts S and L, n bars) starts and what it writes, in both
// batch forms. The lanes take bars L − 1 .. n − 1. For S = L the short
// average has no cell for bar L − 1: the frame gives that line a spare
// leading cell for the lanes' first bar and drops it after the drive, so the
// lanes write every line in step.
inline frames::Layout<4> layout(std::uint64_t short_count, std::uint64_t long_count, std::size_t length,
                                indicator_types::OptionalOutputs flags) {
  const std::size_t main = length - long_count + 1;
  return {.warm_up = long_count - 1,
          .lookback = 0,
          .lengths = {main, indicator_types::selected(flags, 0) ? length - short_count : 0,
                      indicator_types::selected(flags, 1) ? main : 0, indicator_types::selected(flags, 2) ? length : 0}};
}

// The warm-up on the one-series path, writing the short average and the line
// of its bars into their lines (given at final length, ending at the last bar).
inline adosc::State seed(std::uint64_t short_count, std::uint64_t long_count, const indicator_types::Inputs<4>& in,
                         const frames::Lines<4>& lines) {
  return adosc::State::init_state(in, short_count, long_count, lines[1], lines[3]);
}

// Each lane's cells of the run, null where a line is empty.
template <std::size_t K>
std::array<LaneLines, K> lane_lines(road_train::LaneOutputs<K> outputs) {
  std::array<LaneLines, K> lines;
  for (std::size_t j = 0; j < K; ++j)
    for (std::size_t k = 0; k < 4; ++k) lines[j][k] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
  return lines;
}

}  // namespace orvik::indicators::simd_indicators::adosc_simd
