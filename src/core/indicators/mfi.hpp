#pragma once
// Money flow index: over the last p bars, the share of the money flow
// (volume × typical price) that moved on bars whose typical price rose. Each
// bar enters a ring of p slots as the pair (positive flow, negative flow);
// both sums follow the window by the difference of the entering and the
// leaving flow and are never recomputed, so every path that replays the same
// bars in the same order agrees bit for bit, the lanes included.
//
// A side without a flow anywhere in its window sums to exactly 0, whatever
// residue its running sum carries from the flows that left (after a still or
// an untraded stretch the residue alone made the index read -6400 or 6.5e7):
// the age of the newest bar with a flow on each side (window_age.hpp) tells.
// And a flow far larger than the rest (a price or a volume slipped) is
// forgotten once it has left: both sums are taken afresh from the ring then
// (window_watch.hpp, one watch over both sides' flows). A window taken
// afresh is exact, so the two rules agree where both apply.
//
// A bar's flows read only the series, never the period: option sets over
// one series share them, which the option-set lanes use.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/epsilon_floor.hpp"
#include "numeric/lanes.hpp"
#include "indicators/typprice.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "ring_buffer/multi_buffer/multi_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::mfi {

// Series 0: positive flows, series 1: negative flows; ring layout, p slots.
using Buffer = ring_buffer::multi_buffer::multi_buffer::MultiBuffer<double, 2>;

// The floor of the denominator.
using common::kEpsilon;

template <class T>
struct Flows {
  T positive;
  T negative;
};

// The flows of a bar with typical price `tp` after one with `prev_tp`: the
// whole money flow on the side the typical price moved to, none on either
// side when it stayed or when the difference is NaN.
template <class T>
inline Flows<T> flows(const T& tp, const T& prev_tp, const T& volume) {
  using numeric::select;
  const T zero = numeric::splat<T>(0.0);
  const T flow = volume * tp;
  const T d = tp - prev_tp;
  return {select(d > zero, flow, zero), select(d < zero, flow, zero)};
}

// A window sum after one bar: the difference first, then the addition.
template <class T>
inline T move_sum(const T& sum, const T& entering, const T& leaving) {
  return sum + (entering - leaving);
}

// The typical prices before each of four bars: `before` for the first,
// then the first three of `tp`.
inline numeric::Quad shifted(double before, const numeric::Quad& tp) {
#ifdef __AVX__
  return {__builtin_shufflevector(tp.v, numeric::Quad::splat(before).v, 4, 0, 1, 2)};
#else
  numeric::Quad q;
  q.p[0] = numeric::v2d{before, tp.p[0][0]};
  q.p[1] = numeric::v2d{tp.p[0][1], tp.p[1][0]};
  return q;
#endif
}

// What a bar's flows put into the sums, for the watch: the flow on the side
// it took (the other side's is 0), NaN where that is NaN.
template <class T>
inline T magnitude(const T& positive, const T& negative) {
  return numeric::abs(positive) + numeric::abs(negative);
}

// The index of sums neither below 0. A denominator not above kEpsilon is kEpsilon,
// so a window without any flow gives 0; a NaN one gives NaN. Within
// [0, 100]: pos is at most the rounded sum, and below the floor pos / kEpsilon
// is below 1.
template <class T>
inline T index(const T& pos, const T& neg) {
  return (pos / epsilon_floor::floor_keeping_nan(neg + pos)) * numeric::splat<T>(100.0);
}

// The index of any sums: NaN where one is below 0 (typical prices at or
// below 0: spreads, detrended series; or a running sum's residue), for a
// share of flows of either sign has no meaning: the quotient read 6.8e19 or
// -5e21.
template <class T>
inline T value(const T& pos, const T& neg) {
  using numeric::splat;
  return numeric::select(numeric::min_or_second(pos, neg) < splat<T>(0.0),
                                 splat<T>(std::numeric_limits<double>::quiet_NaN()), index(pos, neg));
}

// Whether no lane of either sum has its sign bit set (each at least +0, or
// a NaN without a sign), where value() is index(): the test of ordinary
// windows.
template <std::size_t K>
inline bool signs_clear(const numeric::Lanes<K>& pos, const numeric::Lanes<K>& neg) {
  numeric::v2m m = {0, 0};
  for (std::size_t i = 0; i < numeric::Lanes<K>::P; ++i)
    m |= std::bit_cast<numeric::v2m>(pos.p[i]) | std::bit_cast<numeric::v2m>(neg.p[i]);
  return window_age::bits(m) == 0;
}

// The same where a side's window may hold no flow (`pos_in`, `neg_in`
// false): that side counts as exactly 0, or NaN where its sum is NaN (a NaN
// flow stays in the running sum for good).
template <class T, class M>
inline T value(const T& pos_sum, const T& neg_sum, const M& pos_in, const M& neg_in) {
  using numeric::select;
  return value(select(pos_in, pos_sum, pos_sum - pos_sum), select(neg_in, neg_sum, neg_sum - neg_sum));
}

struct IndicatorState {
  Buffer buffer;          // the last p bars' flows; full, `index` the slot of the oldest
  double typprice = 0.0;  // of the last bar, which the next bar is compared with
  double pos_sum = 0.0;
  double neg_sum = 0.0;
  // Not saved, found from the ring when unknown (find_ages): the bars since
  // the newest bar with a positive, a negative flow (p or more when the
  // window has none).
  double pos_age = window_age::kUnknown;
  double neg_age = window_age::kUnknown;
  window_watch::Watch watch;  // what the sums took in since they were last taken afresh

  // The full window of bars 0 .. p − 1 (bar 0, compared with itself, holds
  // no flow): bar i's flows in slot i, `index` 0, the sums added up from 0.0
  // in bar order. The typical price of bar i lands in `typprice_window`,
  // whose cells end with the series' last bar (an empty window takes
  // nothing). Needs p ≥ 1 and p bars in every series; checks nothing.
  static IndicatorState init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period,
                                   std::span<double> typprice_window);

  // The ages from the ring, where they are not known.
  void find_ages() {
    const std::uint64_t p = buffer.capacity;
    const auto age = [&](std::size_t side) {
      return static_cast<double>(window_age::newest(p, [&](std::uint64_t k) {
        return buffer.vals[side][window_age::slot_back(buffer.index, p, k)] != 0.0;
      }));
    };
    if (window_age::unknown(pos_age)) pos_age = age(0);
    if (window_age::unknown(neg_age)) neg_age = age(1);
  }

  // The sums of the ring taken afresh as the seed adds them: from 0.0, oldest
  // slot first.
  std::array<double, 2> afresh() const;
  // The watch of sums just taken from the ring.
  window_watch::Watch seeded() const;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads and overwrites slot `index` of both series: each must hold
  // exactly `capacity` values (not the mirror layout the buffer's reader also
  // accepts). The reader has already checked capacity ≥ 1 and the positions.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its ring's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, buffer, typprice, pos_sum, neg_sum, watch)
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

// Outputs: mfi (n − p values, bars p .. n − 1), then, when flag 0 is set,
// typprice (n values, one per bar).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::mfi
