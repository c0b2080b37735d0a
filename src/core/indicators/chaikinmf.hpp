#pragma once
// Chaikin money flow: over the last p bars, the sum of the bars' money-flow
// volumes over the sum of their volumes. Each bar enters a ring as the pair
// (money-flow volume, volume); both sums follow the window by adding the
// difference of the entering and the leaving pair and are never recomputed,
// so every path that replays the same bars in the same order agrees bit for
// bit, the lanes included.
//
// Where residue would decide, the window decides exactly: a window without
// a traded bar has sums of exactly 0 (its quotient 0 / 0), whatever residue
// the running sums kept from the bars that left (window_age.hpp); and after a
// volume far larger than the rest (or a money-flow volume, where a close lies
// far outside its range) has left, both sums are taken afresh from the ring
// (window_watch.hpp, one watch over both). A window taken afresh is exact, so
// the two rules agree where both apply.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ad.hpp"
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "json/lanes.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::chaikinmf {

// (money-flow volume, volume) of one bar, or the two window sums.
using Pair = numeric::Lanes<2>;
using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<Pair>;

inline Pair make_pair(double money_flow_volume, double volume) {
  Pair p;
  p.p[0] = numeric::v2d{money_flow_volume, volume};
  return p;
}

// A bar's volume weighted by where its close lies in its range, evaluated as
// ((close − low) − (high − close)) / range × volume, each step rounded, no
// fused operation. A range at most the epsilon (a flat bar, or a high below
// its low: a bad tick) divides by infinity, so the bar carries no money flow
// (±0) and still counts its volume, as the line of `ad` skips it; a NaN range
// keeps the NaN of its difference. Divided by the epsilon, an inverted bar
// put 1e14 × volume into the running sums, whose residue outlived the bar.
template <class T>
inline T money_flow_volume(const T& high, const T& low, const T& close, const T& volume) {
  using numeric::splat;
  const T a = close - low;
  const T b = high - close;
  const T t = a - b;
  const T range = high - low;
  const T divisor =
      numeric::blend(range > splat<T>(ad::kEpsilon), range, splat<T>(std::numeric_limits<double>::infinity()));
  return t / divisor * volume;
}

// A window sum after one bar: the difference first, then the addition.
template <class T>
inline T move_sum(const T& sum, const T& entering, const T& leaving) {
  return (entering - leaving) + sum;
}

// What a bar puts into the sums, for the watch: |money-flow volume| +
// |volume| (the volume, where the close lies within the range).
template <class T>
inline T magnitude(const T& money_flow_volume, const T& volume) {
  return numeric::abs(money_flow_volume) + numeric::abs(volume);
}

// The window's money flow from its sums, held within [−1, 1], its bounds: a
// bar whose close lies within its range keeps |money-flow volume| ≤ volume
// exactly (|t| ≤ range after rounding, so the multiplier is at most 1), so
// the running sums' quotient leaves them only by their residue
// (−1.0000000000000002 on a tick grid); a close outside the range or a
// negative volume would give values of no meaning. A NaN stays NaN.
template <class T>
inline T value(const T& mfv_sum, const T& volume_sum) {
  return missing_bars::within(mfv_sum / volume_sum, -1.0, 1.0);
}

// The same where the window may hold no traded bar (`traded` false): both
// sums are then exactly 0 and the quotient is NaN, whatever residue the
// running sums carry. Only a bar without volume ends such a window.
template <class T, class M>
inline T value(const T& mfv_sum, const T& volume_sum, const M& traded) {
  return numeric::select(traded, value(mfv_sum, volume_sum),
                                 numeric::splat<T>(std::numeric_limits<double>::quiet_NaN()));
}

struct IndicatorState {
  Ring buffer;  // the last p pairs; full, so `index` is the slot of the oldest
  Pair sums;    // (sum of money-flow volumes, sum of volumes) over the ring
  // Not saved, found from the ring when unknown (find_age): the bars since
  // the newest traded bar (p or more when the window has none).
  double traded_age = window_age::kUnknown;
  window_watch::Watch watch;  // what the sums took in since they were last taken afresh

  // The full window of bars 0 .. p − 1: bar i's pair in slot i, `index` 0,
  // the sums added up from 0.0 in bar order. Needs p ≥ 1 and p bars in
  // every series; checks nothing.
  static IndicatorState init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period);

  // The age from the ring, where it is not known.
  void find_age() {
    const std::uint64_t p = buffer.capacity;
    if (window_age::unknown(traded_age))
      traded_age = static_cast<double>(window_age::newest(
          p, [&](std::uint64_t k) { return buffer.vals[window_age::slot_back(buffer.index, p, k)][1] != 0.0; }));
  }

  // The sums of the ring taken afresh as the seed adds them: from 0.0,
  // oldest slot first.
  Pair afresh() const;
  // The watch of sums just taken from the ring.
  window_watch::Watch seeded() const;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads and overwrites slot `index` of a full ring: the ring must
  // hold exactly `capacity` pairs (not the mirror layout the buffer's reader
  // also accepts) and be full. The reader has already checked capacity ≥ 1
  // and both positions below it.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its ring's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, buffer, sums, watch)
};

constexpr std::size_t kInputs = 4;
constexpr std::size_t kOptions = 1;

// The period test of every form: a NaN period would pass a plain "below 1"
// test and become a ring without a slot.
inline bool valid_options(const std::array<double, kOptions>& options) { return common::valid_period(options[0]); }

// The shortest series a period accepts, p + 1 saturating.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[0]), 1);
}

// One output cmf of n − p values, bars p .. n − 1; the flags are ignored.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::chaikinmf
