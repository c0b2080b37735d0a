#pragma once
// The multi-asset lane kernel of max and min: K assets under one period,
// their trackers held as lane vectors (extreme_states.hpp) while a run
// steps them together. A bar is one comparison, one blend and one trail
// update a pair of lanes, and one test of the group's expiry mask; only a
// lane whose extreme leaves its window with the bar is rescanned, over its
// own window. A rescan goes by single values from the newest value back up
// to a period of 14 and by blocks of eight from 15, and on a window without
// NaN returns what every scan returns: the newest extreme and its age. On a
// window holding a NaN the scans differ, and such a window is rescanned with
// the one-series calculation's own scan (rolling_extreme::kScans), so every
// lane is the one-series tracker bit for bit on any data.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/rolling_extreme.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_asset_kernel {

using rolling_extreme::Found;

// Whether windows of one lane's input hold a NaN, each value looked at no
// more than once a run: only a rescan asks, its windows move forward, and
// what was looked at is remembered as the newest NaN among it.
class NanLook {
 public:
  NanLook() = default;
  explicit NanLook(const double* x) : x_(x) {}

  // Whether x[from, to) holds a NaN; neither bound goes back between calls.
  bool any(std::size_t from, std::size_t to) {
    for (std::size_t at = std::max(seen_, from); at < to;) {
      const auto j = static_cast<std::size_t>(
          missing_bars::next_nan(x_, static_cast<std::ptrdiff_t>(at), static_cast<std::ptrdiff_t>(to)));
      if (j == to) break;
      newest_ = j;
      at = j + 1;
    }
    seen_ = std::max(seen_, to);
    return newest_ != kNone && newest_ >= from;
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const double* x_ = nullptr;
  std::size_t seen_ = 0;       // x[0, seen_) has been looked at
  std::size_t newest_ = kNone;  // the newest NaN there
};

// The rescans up to this period go by single values, longer ones by blocks.
inline constexpr std::uint64_t kSingleUpTo = 14;

// The rescan of a lane's window of `period` values starting at x[from],
// its new value last, as (position, extreme). A window holding a NaN takes
// the one-series scan.
template <class Side>
Found rescan(const double* x, std::size_t from, std::uint64_t period, NanLook& look) {
  const std::span<const double> window(x + from, period);
  if (look.any(from, from + period)) return rolling_extreme::find<Side>(window, rolling_extreme::kScans.width(period));
  if (period <= kSingleUpTo) return rolling_extreme::find_backward<Side>(window, window.back());
  return rolling_extreme::find_with_newest<Side>(window.first(period - 1), window.back());
}

// The lanes of `bits` rescanned at bar i of the run, each result replacing
// both fields whatever the bar's take-over did. Kept out of the bar loop,
// whose lane vectors then stay in registers: a rescan is the exception.
template <class Side, std::size_t K>
[[gnu::noinline]] extreme_states::SimdState<Side, K> rescan_lanes(extreme_states::SimdState<Side, K> s,
                                                                   unsigned bits, std::size_t i,
                                                                   std::uint64_t period,
                                                                   const std::array<const double*, K>& src,
                                                                   std::array<NanLook, K>& looks) {
  // A lane is replaced by a blend, not by a store into the vectors, whose
  // next load would wait for it.
  Counts<K> lane = Counts<K>::zero();
  for (std::size_t l = 1; l < K; ++l) lane.set(l, l);
  do {
    const auto l = static_cast<std::size_t>(std::countr_zero(bits));
    bits &= bits - 1;
    const Found f = rescan<Side>(src[l], i, period, looks[l]);
    const Mask<K> at = lane == Counts<K>::splat(l);
    s.extreme = select(at, Lanes<K>::splat(f.second), s.extreme);
    s.trail = select(at, Counts<K>::splat(period - 1 - f.first), s.trail);
  } while (bits != 0);
  return s;
}

// One run of K lanes: lane l's input window holds period - 1 values before
// the run, then the run's bars, whose extremes go into its output window.
// The run's length is lane 0's. States are gathered once and scattered once.
template <class Side, std::size_t K>
void next_run(std::uint64_t period, road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
              road_train::LaneStates<rolling_extreme::Tracker<Side>, K> states) {
  ORVIK_ASSERT(!inputs[0].empty() && !outputs[0].empty(), "extreme lane without its input series or output line");
  using Simd = extreme_states::SimdState<Side, K>;
  Simd s = Simd::make(states);
  const std::uint64_t lookback = period - 1;
  const std::size_t length = inputs[0][0].size();
  const std::size_t run = length > lookback ? length - lookback : 0;
  std::array<const double*, K> src{};
  std::array<double*, K> dst{};
  std::array<NanLook, K> looks{};
  for (std::size_t l = 0; l < K; ++l) {
    src[l] = inputs[l][0].data();
    dst[l] = outputs[l][0].data();
    looks[l] = NanLook(src[l]);
  }
  const Counts<K> last = Counts<K>::splat(lookback);
  for (std::size_t i = 0; i < run; ++i) {
    const Lanes<K> x = Lanes<K>::gather([&](std::size_t l) { return src[l][lookback + i]; });
    // Lanes whose extreme's bar leaves the window with this bar, as bits.
    const unsigned expiring = lane_bits(s.trail == last);
    const Mask<K> take = Side::at_least(x, s.extreme);
    s.extreme = select(take, x, s.extreme);
    s.trail = select(take, Counts<K>::zero(), s.trail + 1);
    if (expiring != 0) [[unlikely]] s = rescan_lanes<Side, K>(s, expiring, i, period, src, looks);
    for (std::size_t l = 0; l < K; ++l) dst[l][i] = s.extreme[l];
  }
  s.write_states(states);
}

// The engine's driver of the kernel: periods (period, period - 1), shared by
// every lane.
template <class Side>
struct Driver {
  rolling_extreme::Periods periods{1, 0};

  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<rolling_extreme::Tracker<Side>, K> states,
                road_train::LaneParams<P, K>) const {
    extreme_asset_kernel::next_run<Side, K>(periods.first, inputs, outputs, states);
  }
};

}  // namespace orvik::indicators::simd_indicators::extreme_asset_kernel
