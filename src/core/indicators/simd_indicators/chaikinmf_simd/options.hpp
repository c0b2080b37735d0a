#pragma once
// Chaikin money flow of one series under several periods in lanes. All
// option sets stand at the same bar of the same series, so their windows are
// the newest p pairs of one history: the group keeps that history once (as
// long as its longest window), computes each bar's pair once, and every lane
// reads the pair leaving its own window p bars back. The pairs and the order
// of the sum updates are the one-series step's, so every lane's outputs and
// sums are bit for bit those of the one-series call under its period.
//
// The history is linear, not a ring: the newest `capacity` pairs oldest first,
// followed by room for one block of bars. A block's pairs are computed first,
// then each pair of lanes runs over the block reading its entering pair at
// `capacity + t` and its leaving one at `capacity − p + t` (offsets that
// cannot wrap, p being at most the capacity), and the newest `capacity`
// pairs then slide to the front.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <cstring>
#include <vector>

#include "fault.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::chaikinmf_simd::options {

using lane_walk::kPass;
using State = chaikinmf::IndicatorState;

// The fewest bars of a block; a block is at least as long as the history, so
// sliding costs at most one copy per bar.
inline constexpr std::size_t kBlock = 1024;

struct History {
  std::uint64_t capacity;
  std::size_t block;
  std::vector<double> money_flow, volume;  // capacity + block values each

  // From the ring of the given (full) state, oldest first.
  History(const State& source, std::size_t run)
      : capacity(source.buffer.capacity),
        block(std::min<std::size_t>(std::max<std::size_t>(kBlock, capacity), run)),
        money_flow(capacity + block),
        volume(capacity + block) {
    const chaikinmf::Ring& ring = source.buffer;
    std::uint64_t slot = ring.index;
    for (std::uint64_t k = 0; k < capacity; ++k) {
      money_flow[k] = ring.vals[slot][0];
      volume[k] = ring.vals[slot][1];
      if (++slot == capacity) slot = 0;
    }
  }

  // The pairs of `bars` bars from bar 0 of the four series, after the history.
  void compute(const ad_simd::LaneBars& series, std::size_t bars) {
    for (std::size_t t = 0; t < bars; ++t) {
      money_flow[capacity + t] = chaikinmf::money_flow_volume(series[ad_simd::kHigh][t], series[ad_simd::kLow][t],
                                                              series[ad_simd::kClose][t], series[ad_simd::kVolume][t]);
      volume[capacity + t] = series[ad_simd::kVolume][t];
    }
  }

  // After a block of `bars` bars: its newest `capacity` pairs to the front.
  void slide(std::size_t bars) {
    std::memmove(money_flow.data(), money_flow.data() + bars, capacity * sizeof(double));
    std::memmove(volume.data(), volume.data() + bars, capacity * sizeof(double));
  }

  // A lane's window of p pairs back into its ring, keeping the ring's phase:
  // its oldest pair moves `run` slots on from where it was, which is where
  // the one-series step would have put it.
  void write_state(State& s, std::uint64_t run, double mfv_sum, double volume_sum) const {
    chaikinmf::Ring& ring = s.buffer;
    const std::uint64_t p = ring.capacity;
    const std::uint64_t shift = run % p;
    std::uint64_t slot = ring.index < p - shift ? ring.index + shift : ring.index - (p - shift);
    ring.index = slot;
    ring.prev_idx = slot == 0 ? p - 1 : slot - 1;
    for (std::uint64_t k = capacity - p; k < capacity; ++k) {
      ring.vals[slot] = chaikinmf::make_pair(money_flow[k], volume[k]);
      if (++slot == p) slot = 0;
    }
    s.sums = chaikinmf::make_pair(mfv_sum, volume_sum);
  }
};

// One pass of G lanes over the `bars` bars of a block: `entering` holds the
// block's pairs, lane j's leaving pairs start at `leaving_mfv[j]`,
// `leaving_volume[j]`.
template <std::size_t G>
void advance_pass(const double* entering_mfv, const double* entering_volume, const double* const* leaving_mfv,
                  const double* const* leaving_volume, double* const* out, double* mfv_sum, double* volume_sum,
                  std::size_t bars) {
  Lanes<G> mfv_sums = ad_simd::load<G>(mfv_sum), volume_sums = ad_simd::load<G>(volume_sum);
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<G> old_mfv = ad_simd::pair<G>(leaving_mfv[0][t], leaving_mfv[G - 1][t]);
    const Lanes<G> old_volume = ad_simd::pair<G>(leaving_volume[0][t], leaving_volume[G - 1][t]);
    mfv_sums = chaikinmf::move_sum(mfv_sums, Lanes<G>::splat(entering_mfv[t]), old_mfv);
    volume_sums = chaikinmf::move_sum(volume_sums, Lanes<G>::splat(entering_volume[t]), old_volume);
    ad_simd::put<G>(mfv_sums / volume_sums, out, t);
  }
  ad_simd::store<G>(mfv_sums, mfv_sum);
  ad_simd::store<G>(volume_sums, volume_sum);
}

// K lanes over `run` bars of `series` (the shared bars), lane j with period
// periods[j], its cmf into out[j].
template <std::size_t K>
void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
             double* const* out, std::size_t run) {
  if (run == 0) return;
  std::size_t source = 0;
  std::array<double, K> mfv_sum, volume_sum;
  for (std::size_t j = 0; j < K; ++j) {
    const chaikinmf::Ring& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == periods[j] && ring.count == periods[j] && ring.vals.size() == periods[j] &&
                     ring.index < periods[j],
                 "chaikinmf lane whose window is not its full period");
    if (periods[j] > periods[source]) source = j;
    mfv_sum[j] = states[j]->sums[0];
    volume_sum[j] = states[j]->sums[1];
  }
  History h(*states[source], run);
  const std::uint64_t cap = h.capacity;

  constexpr std::size_t G = std::min(K, kPass);
  std::array<const double*, K> leaving_mfv, leaving_volume;
  std::array<double*, K> cells;
  for (std::size_t j = 0; j < K; ++j) {
    leaving_mfv[j] = h.money_flow.data() + (cap - periods[j]);
    leaving_volume[j] = h.volume.data() + (cap - periods[j]);
  }
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t bars = std::min(h.block, run - from);
    ad_simd::LaneBars at;
    for (std::size_t s = 0; s < 4; ++s) at[s] = series[s] + from;
    h.compute(at, bars);
    for (std::size_t j = 0; j < K; ++j) cells[j] = out[j] + from;
    for (std::size_t j = 0; j < K; j += G)
      advance_pass<G>(h.money_flow.data() + cap, h.volume.data() + cap, leaving_mfv.data() + j,
                      leaving_volume.data() + j, cells.data() + j, mfv_sum.data() + j, volume_sum.data() + j, bars);
    h.slide(bars);
  }
  for (std::size_t j = 0; j < K; ++j) h.write_state(*states[j], run, mfv_sum[j], volume_sum[j]);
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
  static void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
                      const lane_walk::LineList<K, 1>& lines, std::size_t run) {
    std::array<double*, K> cells;
    for (std::size_t j = 0; j < K; ++j) cells[j] = lines[j][0];
    options::advance<K>(states, periods, series, cells.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::chaikinmf_simd::options
