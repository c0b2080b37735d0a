#pragma once
// The stochastic oscillator in lanes, two ways. Over option sets a lane's
// record may be its window's two trackers, both running sums and both
// multipliers, its extremes taken as rows of extreme_rows.hpp; its two rings
// (of k_slow raw values and d_period stoch_k values) live in the lane state
// beside the record and, for a run, in the kernel (Rings). Or the lanes go
// in lock step (namespaces assets and options below): the one-series states
// gathered into lane vectors, a bar at a time for every lane.
//
// Either way the per-bar arithmetic is the one-series step's (stoch::raw_k,
// sma::step, its NaN rule and the recovery of a sum a NaN spoilt), and
// windows holding a NaN are rescanned with the one-series scans
// (stoch::kScans), so every lane equals the one-series calculation bit for
// bit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <vector>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_steps.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "numeric/lane_pairs.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/sma.hpp"
#include "indicators/stoch.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::indicators::simd_indicators::stoch_simd {

using indicators::stoch::Ring;

// The order of a lane's input windows and output lines.
enum Input : std::size_t { kHigh = 0, kLow = 1, kClose = 2 };
enum Line : std::size_t { kLineK = 0, kLineD = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T k_sum{};
  T d_sum{};
  T k_multiplier{};  // 1 / k_slow
  T d_multiplier{};  // 1 / d_period
  auto fields() {
    return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(k_sum, d_sum, k_multiplier, d_multiplier));
  }
};

// A lane's state: its record and its two full rings in the one-series layout.
struct LaneState : Lane<double> {
  Ring prev_k;
  Ring prev_d;
};

inline LaneState lane(indicators::stoch::State&& s, const indicators::stoch::Multipliers& m) {
  LaneState l;
  static_cast<Lane<double>&>(l) = {extreme_lanes::range(s), s.k_sum, s.d_sum, m.first, m.second};
  l.prev_k = std::move(s.prev_k);
  l.prev_d = std::move(s.prev_d);
  return l;
}

inline indicators::stoch::State state(LaneState&& l) {
  indicators::stoch::State s;
  s.prev_k = std::move(l.prev_k);
  s.prev_d = std::move(l.prev_d);
  extreme_lanes::put_range(l, s);
  s.k_sum = l.k_sum;
  s.d_sum = l.d_sum;
  return s;
}

// One ring of each of G lanes for a run: the value leaving it and the value
// entering it per bar. Each lane's ring is laid out oldest first from slot
// 0; lanes of one capacity share an interleaved layout (one load and one
// store per bar for the pair), lanes of different capacities keep one row
// each. Back in the lane states each ring is laid out where the one-series
// calculation leaves it after as many pushes.
template <std::size_t G>
class Rings {
 public:
  using T = Lanes<G>;
  // The next slot of each lane (the oldest value, which the next push
  // replaces); kept by the walk in registers.
  struct Hot {
    std::array<std::size_t, G> at;
  };

  explicit Rings(const std::array<const Ring*, G>& rings) {
    for (std::size_t g = 0; g < G; ++g) {
      ORVIK_ASSERT(rings[g]->is_valid_ring() && rings[g]->is_full(), "stochastic lanes need full rings");
      capacity_[g] = rings[g]->capacity;
    }
    shared_ = G == 1 || capacity_[0] == capacity_[G - 1];
    if (shared_) {
      pairs_.assign(capacity_[0], v2d{0.0, 0.0});
      for (std::size_t g = 0; g < G; ++g) {
        const std::vector<double> ordered = rings[g]->to_ordered_vec();
        for (std::size_t k = 0; k < capacity_[0]; ++k) pairs_[k][g] = ordered[k];
      }
    } else {
      rows_.reserve(capacity_[0] + capacity_[G - 1]);
      for (std::size_t g = 0; g < G; ++g) {
        const std::vector<double> ordered = rings[g]->to_ordered_vec();
        rows_.insert(rows_.end(), ordered.begin(), ordered.end());
      }
    }
  }

  Hot start() const { return {}; }

  // Pushes v and returns the value it replaces, in every lane.
  [[gnu::always_inline]] T push(Hot& h, const T& v) {
    T leaving;
    if (shared_) [[likely]] {
      v2d* const slot = pairs_.data() + h.at[0];
      leaving.p[0] = *slot;
      *slot = v.p[0];
      if (++h.at[0] == capacity_[0]) h.at[0] = 0;
      if constexpr (G == 2) h.at[1] = h.at[0];
      return leaving;
    }
    double* const row = rows_.data();
    double* const second = row + capacity_[0];
    leaving.p[0] = v2d{row[h.at[0]], second[h.at[G - 1]]};
    row[h.at[0]] = v.p[0][0];
    second[h.at[G - 1]] = v.p[0][G - 1];
    if (++h.at[0] == capacity_[0]) h.at[0] = 0;
    if (++h.at[G - 1] == capacity_[G - 1]) h.at[G - 1] = 0;
    return leaving;
  }

  // Lane g's running sum as stoch::recovered leaves it, after a push: its
  // ring summed afresh, oldest first, from 0, once no NaN is left in it.
  double recovered(const Hot& h, std::size_t g, double sum) const {
    const std::size_t cap = capacity_[g];
    double fresh = 0.0;
    for (std::size_t k = 0; k < cap; ++k) {
      const std::size_t slot = (h.at[g] + k) % cap;
      const double v = shared_ ? pairs_[slot][g] : rows_[(g == 0 ? 0 : capacity_[0]) + slot];
      if (std::isnan(v)) return sum;
      fresh += v;
    }
    return fresh;
  }

  // Each lane's ring back into rings[g] after `pushes` pushes this run.
  void write_back(const std::array<Ring*, G>& rings, std::size_t pushes) const {
    for (std::size_t g = 0; g < G; ++g) {
      Ring& r = *rings[g];
      const std::size_t cap = capacity_[g];
      const std::size_t from = pushes % cap;  // this run's oldest slot, after its pushes
      r.move_on(pushes);
      r.count = cap;
      for (std::size_t k = 0; k < cap; ++k) {
        const std::size_t slot = (from + k) % cap;
        r.vals[(r.index + k) % cap] = shared_ ? pairs_[slot][g] : rows_[(g == 0 ? 0 : capacity_[0]) + slot];
      }
    }
  }

 private:
  std::array<std::size_t, G> capacity_{};
  bool shared_ = true;
  std::vector<v2d> pairs_;     // one capacity: slot k of lane g at pairs_[k][g]
  std::vector<double> rows_;   // two: lane 0's slots, then lane 1's
};

// Means outside [0, 100] or NaN, as stoch::unusual_mean takes them: the
// lanes whose sum a NaN spoilt summed afresh once the NaN has left the ring
// (recovered(g, sum), after the bar's push), their means taken again; every
// mean brought within [0, 100].
template <std::size_t G, class Recovered>
[[gnu::noinline]] void unusual_means(Recovered&& recovered, Lanes<G>& sum, const Lanes<G>& multiplier,
                                     Lanes<G>& mean) {
  for (std::size_t g = 0; g < G; ++g) {
    const double s = sum[g];
    if (!std::isnan(s)) continue;
    sum.set(g, recovered(g, s));
    mean.set(g, multiplier[g] * sum[g]);
  }
  mean = missing_bars::within(mean, 0.0, 100.0);
}

// Whether every lane's mean lies in [0, 100] (false for NaN).
template <std::size_t G>
[[gnu::always_inline]] inline bool in_bounds(const Lanes<G>& mean) {
  return ((mean >= splat<Lanes<G>>(0.0)) & (mean <= splat<Lanes<G>>(100.0))).all();
}

// A lane pair's arithmetic over a piece of n bars: close, lowest low and
// highest high from their rows, lines [stoch_k, stoch_d]; the sums, and the
// rings as the piece's pushes leave them, back into the lane states.
template <std::size_t G>
void pair_bars(const std::array<LaneState*, G>& st, const std::array<const double*, G>& close,
               const std::array<const double*, G>& lo, const std::array<const double*, G>& hi,
               const std::array<double*, G>& k_line, const std::array<double*, G>& d_line, std::size_t n) {
  using T = Lanes<G>;
  constexpr std::size_t b = G - 1;
  std::array<const Ring*, G> kr, dr;
  std::array<Ring*, G> ks, ds;
  for (std::size_t g = 0; g < G; ++g) {
    kr[g] = ks[g] = &st[g]->prev_k;
    dr[g] = ds[g] = &st[g]->prev_d;
  }
  Rings<G> k_ring(kr), d_ring(dr);
  typename Rings<G>::Hot hk = k_ring.start(), hd = d_ring.start();
  T k_sum = lane_pairs::pair<G>(st[0]->k_sum, st[b]->k_sum), d_sum = lane_pairs::pair<G>(st[0]->d_sum, st[b]->d_sum);
  const T km = lane_pairs::pair<G>(st[0]->k_multiplier, st[b]->k_multiplier);
  const T dm = lane_pairs::pair<G>(st[0]->d_multiplier, st[b]->d_multiplier);
  for (std::size_t t = 0; t < n; ++t) {
    const T raw = indicators::stoch::raw_k(lane_pairs::pair<G>(close[0][t], close[b][t]),
                                           lane_pairs::pair<G>(lo[0][t], lo[b][t]),
                                           lane_pairs::pair<G>(hi[0][t], hi[b][t]));
    T k = indicators::sma::step(k_sum, raw, k_ring.push(hk, raw), km);
    if (!in_bounds(k)) [[unlikely]]
      unusual_means<G>([&](std::size_t g, double sum) { return k_ring.recovered(hk, g, sum); }, k_sum, km, k);
    T d = indicators::sma::step(d_sum, k, d_ring.push(hd, k), dm);
    if (!in_bounds(d)) [[unlikely]]
      unusual_means<G>([&](std::size_t g, double sum) { return d_ring.recovered(hd, g, sum); }, d_sum, dm, d);
    lane_pairs::put<G>(k, k_line[0], k_line[b], t);
    lane_pairs::put<G>(d, d_line[0], d_line[b], t);
  }
  for (std::size_t g = 0; g < G; ++g) {
    st[g]->k_sum = k_sum.p[0][g];
    st[g]->d_sum = d_sum.p[0][g];
  }
  k_ring.write_back(ks, n);
  d_ring.write_back(ds, n);
}

// One run of a lane group: lane j's k_period is k_period(j); its input
// windows [high, low, close] hold that many bars before the run; its lines
// [stoch_k, stoch_d] one cell per bar. The extremes come as rows
// (extreme_rows.hpp), the smoothing a lane pair at a time over them.
template <std::size_t K, class KPeriod>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, KPeriod&& k_period) {
  auto sides = extreme_rows::range_sweeps<K>(inputs, states, kLow, kHigh, k_period, k_period,
                                             indicators::stoch::kScans);
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  constexpr std::size_t W = std::min(lane_walk::kPass, K);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    // A window holding a NaN gives a NaN raw %K: its lowest low NaN.
    for (std::size_t j = 0; j < K; ++j) {
      sides.high.gaps(j).blank(sides.low.row(j));
      sides.low.gaps(j).blank(sides.low.row(j));
    }
    for (std::size_t j = 0; j < K; j += W) {
      std::array<LaneState*, W> st;
      std::array<const double*, W> close, lo, hi;
      std::array<double*, W> k_line, d_line;
      for (std::size_t g = 0; g < W; ++g) {
        st[g] = states[j + g];
        close[g] = inputs[j + g][kClose].data() + k_period(j + g) + c0;
        lo[g] = sides.low.row(j + g);
        hi[g] = sides.high.row(j + g);
        k_line[g] = lines[j + g][kLineK] + c0;
        d_line[g] = lines[j + g][kLineD] + c0;
      }
      pair_bars<W>(st, close, lo, hi, k_line, d_line, n);
    }
  }, sides.low, sides.high);
}

// ---- the lane records of K stoch::State ---------------------------------
//
// K stoch::State records gathered into one lane record for a run and
// scattered back: its trackers and sums as lane vectors, its rings in one of
// two forms. Over assets (assets::SimdState) every lane has the same ring
// capacities, so one position serves all lanes and a bar reads and writes
// one slot of K values in each ring; gathered, every lane's ring is laid out
// oldest first from slot 0, and scattered it keeps that layout moved on by
// the run's pushes (relaid puts it back where the one-series calculation
// leaves it). Over option sets (options::SimdState) every lane keeps its own
// ring, capacity and position, copied as they are.
namespace detail {

using indicators::stoch::State;
using ring_buffer::single_buffer::generic_buffer::Buffer;
using RingRefs = std::span<const Buffer<double>* const>;

// One position for every lane: the rings re-laid on gather. Every lane's
// rings must be full and of lane 0's capacities, as the warm-up leaves them
// and the kernel keeps them.
template <std::size_t K>
struct SharedRings {
  using Ring = Buffer<Lanes<K>>;
  static Ring pack(RingRefs rings) {
    for (const Buffer<double>* r : rings)
      ORVIK_ASSERT(r->is_full() && r->capacity == rings[0]->capacity,
                   "stochastic lanes in lock step need full rings of one capacity");
    return ring_buffer::single_buffer::simd_buffer::SimdRingBuffer::from_f64_buffers<K>(rings);
  }
  static std::vector<Buffer<double>> unpack(const Ring& r) {
    return ring_buffer::single_buffer::simd_buffer::to_f64_buffers<K>(r);
  }
};

// A position per lane: the rings copied as they are.
template <std::size_t K>
struct OwnRings {
  using Ring = ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<K>;
  static Ring pack(RingRefs rings) { return Ring::from_buffers(rings); }
  static std::vector<Buffer<double>> unpack(const Ring& r) { return r.to_f64_buffers(); }
};

template <class Rings, std::size_t K>
struct SimdState {
  typename Rings::Ring prev_k;  // the last k_slow raw %K values of every lane
  typename Rings::Ring prev_d;  // the last d_period stoch_k values
  min_simd::SimdState<K> min_state;
  max_simd::SimdState<K> max_state;
  Lanes<K> k_sum;
  Lanes<K> d_sum;

  // Lane l from the l-th state, which is only read. More states than lanes
  // is a broken group, refused before anything is built; fewer stop the
  // gather of the trackers.
  static SimdState make(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() <= K, "more stochastic states than lanes");
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    std::array<const Buffer<double>*, K> ks{}, ds{};
    SimdState s{{}, {}, {}, {}, Lanes<K>::zero(), Lanes<K>::zero()};
    const std::size_t n = states.size();
    for (std::size_t l = 0; l < n; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
      ks[l] = &states[l]->prev_k;
      ds[l] = &states[l]->prev_d;
      s.k_sum.set(l, states[l]->k_sum);
      s.d_sum.set(l, states[l]->d_sum);
    }
    s.min_state = min_simd::SimdState<K>::make(std::span<indicators::min::State* const>(mins.data(), n));
    s.max_state = max_simd::SimdState<K>::make(std::span<indicators::max::State* const>(maxs.data(), n));
    s.prev_k = Rings::pack(ks);
    s.prev_d = Rings::pack(ds);
    return s;
  }

  // Lane l back into the l-th state, for l below K: rings and sums first,
  // then the maximum's trackers, then the minimum's. With fewer states the
  // lanes present get their rings, sums and maxima before the fault.
  void write_states(std::span<State* const> states) const {
    std::vector<Buffer<double>> ks = Rings::unpack(prev_k);
    std::vector<Buffer<double>> ds = Rings::unpack(prev_d);
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    const std::size_t n = std::min(states.size(), K);
    for (std::size_t l = 0; l < n; ++l) {
      states[l]->prev_k = std::move(ks[l]);
      states[l]->prev_d = std::move(ds[l]);
      states[l]->k_sum = k_sum[l];
      states[l]->d_sum = d_sum[l];
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    max_state.write_states(std::span<indicators::max::State* const>(maxs.data(), n));
    min_state.write_states(std::span<indicators::min::State* const>(mins.data(), n));
  }
};

}  // namespace detail

// ---- lanes in lock step over assets ---------------------------------------
//
// Every lane under one set of periods, each reading series of its own,
// advanced a bar at a time for all lanes at once.
namespace assets {

using detail::State;
using detail::Buffer;

template <std::size_t K>
using SimdState = detail::SimdState<detail::SharedRings<K>, K>;

// One value into every lane's ring at the shared position `at` (moved on):
// the values it replaces.
template <std::size_t K>
[[gnu::always_inline]] inline Lanes<K> push(Buffer<Lanes<K>>& ring, std::size_t& at, const Lanes<K>& v) {
  Lanes<K>& slot = ring.vals[at];
  const Lanes<K> leaving = slot;
  slot = v;
  if (++at == ring.capacity) at = 0;
  return leaving;
}

// Lane g's sum as stoch::recovered leaves it after a push, the ring's next
// slot at `at`.
template <std::size_t K>
double recovered(const Buffer<Lanes<K>>& ring, std::size_t at, std::size_t g, double sum) {
  const std::uint64_t cap = ring.capacity;
  return indicators::stoch::recovered(cap, sum, [&](std::uint64_t q) { return ring.vals[(at + q) % cap][g]; });
}

// One run of K lanes under periods k_period and multipliers m. Lane j's
// input windows [high, low, close] hold k_period bars before the run, its
// output windows [stoch_k, stoch_d] one cell per bar. Per bar, for all lanes
// at once: the trackers' take-over (the lanes whose extreme leaves rescan
// their window, extreme_steps.hpp), raw %K (NaN where the window holds a
// missing bar), both rings and their sums, as the one-series step takes
// them.
template <std::size_t K>
void run(const indicators::stoch::Multipliers& m, std::uint64_t k_period, road_train::LaneInputs<K> inputs,
         road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states) {
  using T = Lanes<K>;
  ORVIK_ASSERT(!inputs.empty() && !inputs[0].empty(), "stochastic lanes without input windows");
  const std::size_t length = inputs[0][kHigh].size();
  const std::size_t bars = length > k_period ? length - k_period : 0;
  SimdState<K> s = SimdState<K>::make(states);
  std::array<const double*, K> hi, lo, cl;
  std::array<double*, K> k_line, d_line;
  for (std::size_t j = 0; j < K; ++j) {
    hi[j] = inputs[j][kHigh].data() + k_period;
    lo[j] = inputs[j][kLow].data() + k_period;
    cl[j] = inputs[j][kClose].data() + k_period;
    k_line[j] = outputs[j][kLineK].data();
    d_line[j] = outputs[j][kLineD].data();
  }
  const auto span = [&](std::size_t) { return k_period; };
  extreme_steps::LaneGaps<K> gaps(span, [&](std::size_t j) { return hi[j]; }, [&](std::size_t j) { return lo[j]; });
  const Counts<K> last = Counts<K>::splat(k_period - 1);
  const T km = T::splat(m.first), dm = T::splat(m.second);
  const T missing = T::splat(std::numeric_limits<double>::quiet_NaN());
  std::size_t at_k = s.prev_k.index, at_d = s.prev_d.index;
  for (std::size_t t = 0; t < bars; ++t) {
    const T h = T::gather([&](std::size_t j) { return hi[j][t]; });
    const T l = T::gather([&](std::size_t j) { return lo[j][t]; });
    const T c = T::gather([&](std::size_t j) { return cl[j][t]; });
    const Mask<K> gap = gaps.next(h, l);
    // Lane j's window of this bar in `series`, rescanned.
    const auto rescan = [&]<class Side>(Side, const std::array<const double*, K>& series) {
      return [&](std::size_t j) {
        return extreme_steps::rescan<Side>(series[j] + t - (k_period - 1), k_period, !gap.lane(j),
                                           indicators::stoch::kScans);
      };
    };
    extreme_steps::advance(s.min_state, l, last, rescan(rolling_extreme::Lowest{}, lo));
    extreme_steps::advance(s.max_state, h, last, rescan(rolling_extreme::Highest{}, hi));
    const T raw = indicators::stoch::raw_k(c, select(gap, missing, s.min_state.extreme), s.max_state.extreme);
    T k = indicators::sma::step(s.k_sum, raw, push(s.prev_k, at_k, raw), km);
    if (!in_bounds(k)) [[unlikely]]
      unusual_means<K>([&](std::size_t g, double sum) { return recovered(s.prev_k, at_k, g, sum); }, s.k_sum, km, k);
    T d = indicators::sma::step(s.d_sum, k, push(s.prev_d, at_d, k), dm);
    if (!in_bounds(d)) [[unlikely]]
      unusual_means<K>([&](std::size_t g, double sum) { return recovered(s.prev_d, at_d, g, sum); }, s.d_sum, dm, d);
    for (std::size_t j = 0; j < K; ++j) {
      k_line[j][t] = k[j];
      d_line[j][t] = d[j];
    }
  }
  s.prev_k.resume_at(at_k);
  s.prev_d.resume_at(at_d);
  s.write_states(states);
}

}  // namespace assets

// ---- lanes in lock step over option sets ----------------------------------
//
// Every lane under periods of its own, all of them over one series and
// standing at the same bar, advanced a bar at a time for all lanes at once.
namespace options {

using detail::State;

template <std::size_t K>
using SimdState = detail::SimdState<detail::OwnRings<K>, K>;

// The rings of K lanes (one UnsyncBuffer) as a run pushes into them: each
// lane's slots, position and capacity held apart from the record, so that
// the positions stay in registers.
template <std::size_t K>
class OwnRingsRun {
 public:
  explicit OwnRingsRun(ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<K>& rings) {
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(rings.capacity[j] >= 1 && rings.index[j] < rings.capacity[j] &&
                       rings.vals[j].size() >= rings.capacity[j],
                   "stochastic lanes need rings of at least one slot");
      vals_[j] = rings.vals[j].data();
      at_[j] = rings.index[j];
      cap_[j] = rings.capacity[j];
    }
  }

  // v[j] into lane j's ring: the values they replace.
  [[gnu::always_inline]] Lanes<K> push(const Lanes<K>& v) {
    const Lanes<K> leaving = Lanes<K>::gather([&](std::size_t j) { return vals_[j][at_[j]]; });
    for (std::size_t j = 0; j < K; ++j) {
      vals_[j][at_[j]] = v[j];
      if (++at_[j] == cap_[j]) at_[j] = 0;
    }
    return leaving;
  }

  // Lane g's sum as stoch::recovered leaves it, after a push.
  double recovered(std::size_t g, double sum) const {
    return indicators::stoch::recovered(cap_[g], sum,
                                        [&](std::uint64_t q) { return vals_[g][(at_[g] + q) % cap_[g]]; });
  }

  // The positions back into the record after `pushes` pushes this run.
  void put_back(ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<K>& rings, std::size_t pushes) const {
    if (pushes == 0) return;
    for (std::size_t j = 0; j < K; ++j) {
      rings.index[j] = at_[j];
      rings.prev_idx[j] = (at_[j] == 0 ? cap_[j] : at_[j]) - 1;
    }
  }

 private:
  std::array<double*, K> vals_{};
  std::array<std::uint64_t, K> at_{};
  std::array<std::uint64_t, K> cap_{};
};

// One run of K lanes of one series: lane j's periods and multipliers are
// *periods(j) (present for every lane); its input windows [high, low,
// close] hold its k_period bars before the run, its output windows
// [stoch_k, stoch_d] one cell per bar, as many as lane 0's. A bar's high,
// low and close are read once, from lane 0, for every lane. Per bar, for
// all lanes at once: the trackers' take-over (the lanes whose extreme
// leaves rescan their own window, extreme_steps.hpp), raw %K (NaN where the
// lane's window holds a missing bar), each lane's own rings and both sums,
// as the one-series step takes them.
template <std::size_t K, class PeriodsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, PeriodsOf&& periods) {
  using T = Lanes<K>;
  ORVIK_ASSERT(!outputs[0].empty() && !inputs[0].empty(), "stochastic lanes without their windows");
  const std::size_t bars = outputs[0][kLineK].size();
  std::array<std::uint64_t, K> kp{};
  T km = T::zero(), dm = T::zero();
  std::array<const double*, K> hi, lo;
  std::array<double*, K> k_line, d_line;
  std::size_t longest = 0;
  for (std::size_t j = 0; j < K; ++j) {
    const indicators::stoch::Periods* p = periods(j);
    ORVIK_ASSERT(p != nullptr && p->k_period >= 1, "stochastic lane without its periods");
    kp[j] = p->k_period;
    km.set(j, p->multipliers.first);
    dm.set(j, p->multipliers.second);
    hi[j] = inputs[j][kHigh].data() + kp[j];
    lo[j] = inputs[j][kLow].data() + kp[j];
    k_line[j] = outputs[j][kLineK].data();
    d_line[j] = outputs[j][kLineD].data();
    if (kp[j] > kp[longest]) longest = j;
  }
  const double* const close = inputs[0][kClose].data() + kp[0];
  SimdState<K> s = SimdState<K>::make(states);
  OwnRingsRun<K> k_ring(s.prev_k), d_ring(s.prev_d);
  const auto span = [&](std::size_t j) { return kp[j]; };
  extreme_steps::SeriesGaps<K> gaps(span, hi[longest], lo[longest], kp[longest]);
  Counts<K> last = Counts<K>::zero();
  for (std::size_t j = 0; j < K; ++j) last.set(j, kp[j] - 1);
  const T missing = T::splat(std::numeric_limits<double>::quiet_NaN());
  for (std::size_t t = 0; t < bars; ++t) {
    const double h = hi[0][t], l = lo[0][t];
    const Mask<K> gap = gaps.next(h, l);
    // Lane j's window of this bar in `series`, rescanned.
    const auto rescan = [&]<class Side>(Side, const std::array<const double*, K>& series) {
      return [&](std::size_t j) {
        return extreme_steps::rescan<Side>(series[j] + t + 1 - kp[j], kp[j], !gap.lane(j), indicators::stoch::kScans);
      };
    };
    extreme_steps::advance(s.min_state, T::splat(l), last, rescan(rolling_extreme::Lowest{}, lo));
    extreme_steps::advance(s.max_state, T::splat(h), last, rescan(rolling_extreme::Highest{}, hi));
    const T raw =
        indicators::stoch::raw_k(T::splat(close[t]), select(gap, missing, s.min_state.extreme), s.max_state.extreme);
    T k = indicators::sma::step(s.k_sum, raw, k_ring.push(raw), km);
    if (!in_bounds(k)) [[unlikely]]
      unusual_means<K>([&](std::size_t g, double sum) { return k_ring.recovered(g, sum); }, s.k_sum, km, k);
    T d = indicators::sma::step(s.d_sum, k, d_ring.push(k), dm);
    if (!in_bounds(d)) [[unlikely]]
      unusual_means<K>([&](std::size_t g, double sum) { return d_ring.recovered(g, sum); }, s.d_sum, dm, d);
    for (std::size_t j = 0; j < K; ++j) {
      k_line[j][t] = k[j];
      d_line[j][t] = d[j];
    }
  }
  k_ring.put_back(s.prev_k, bars);
  d_ring.put_back(s.prev_d, bars);
  s.write_states(states);
}

}  // namespace options

// A full ring laid out as `pushes` pushes into an empty one leave it, its
// values in the same order: where the one-series calculation leaves it.
inline void relaid(Ring& r, std::uint64_t pushes) {
  const std::vector<double> ordered = r.to_ordered_vec();
  const std::uint64_t cap = r.capacity;
  r.resume_at(pushes % cap);
  for (std::uint64_t q = 0; q < cap; ++q) r.vals[(r.index + q) % cap] = ordered[q];
}

}  // namespace orvik::indicators::simd_indicators::stoch_simd
