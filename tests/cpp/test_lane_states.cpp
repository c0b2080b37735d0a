// The lane states that a kernel gathers from its group's states before a run
// and scatters back after it: a gather scattered at once into other states
// gives them every value of the gathered ones, bit for bit (NaN payloads and
// signs, signed zeros, infinities, subnormals, counts past 2^53), lane by
// lane, and leaves the gathered states as they were. Rings come back as
// each state lays them out: the homodyne rings of the trendline oldest
// first from slot 0, the Fisher windows at their own ring positions.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicators/chandelierexit.hpp"
#include "indicators/fisher.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "indicators/instantaneoustrendline.hpp"
#include "indicators/simd_indicators/chandelierexit_simd.hpp"
#include "indicators/simd_indicators/fisher_simd.hpp"
#include "indicators/simd_indicators/instantaneoustrendline_simd.hpp"
#include "indicators/simd_indicators/kvo_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"
#include "test_support.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_lane_states {

namespace {

namespace ind = orvik::indicators;
namespace simd = ind::simd_indicators;
using orvik::test::bits_of;
using orvik::test::Inf;

template <class S, std::size_t K>
using Refs = std::span<S* const, K>;

// The values of one state, field after field. The gathered states take the
// awkward values a copy must keep (every third one special); the states
// scattered into take plain ones that differ from all of them, so a field
// the scatter leaves alone shows.
class Values {
 public:
  Values(bool awkward, std::size_t lane) : awkward_(awkward), k_(100 * lane + 1) {}

  double real() {
    const std::uint64_t k = k_++;
    if (!awkward_) return 1.0e6 + static_cast<double>(k);
    static const double special[] = {
        std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'0001}),  // NaN with a payload
        std::bit_cast<double>(std::uint64_t{0xfff8'dead'beef'0000}),  // negative NaN, another payload
        -0.0, Inf, -Inf, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(), 0.0};
    if (k % 3 == 0) return special[(k / 3) % std::size(special)];
    return 0.37 * static_cast<double>(k) - 11.5;
  }
  std::uint64_t count() {
    const std::uint64_t k = k_++;
    return awkward_ ? (std::uint64_t{1} << 53) + 1 + k * 0x1'0000'0001 : 7 + k;
  }
  // How many values a ring takes in past its first fill: another write
  // position for every lane and for either side.
  std::uint64_t phase() const { return k_ % 11 + (awkward_ ? 0 : 3); }

 private:
  bool awkward_;
  std::uint64_t k_;
};

template <class T, std::size_t N>
void fill(ind::homodynediscriminator::Ring<T, N>& r, Values& v) {
  const std::uint64_t pushes = N + v.phase() % N;
  for (std::uint64_t i = 0; i < pushes; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      r.push(v.real());
    } else {
      T pair = T::zero();
      pair.set(0, v.real());
      pair.set(1, v.real());
      r.push(pair);
    }
  }
}

// A full ring oldest first from slot 0, its count kept.
template <class T, std::size_t N>
ind::homodynediscriminator::Ring<T, N> oldest_first(const ind::homodynediscriminator::Ring<T, N>& r) {
  ind::homodynediscriminator::Ring<T, N> o = r;
  const std::vector<T> window = r.to_ordered_vec();
  for (std::size_t k = 0; k < N; ++k) o.vals[k] = window[k];
  o.index = 0;
  return o;
}

// A full Fisher window of `capacity` mids in the mirror layout.
ind::fisher::Window mirrored(std::uint64_t capacity, Values& v) {
  ind::fisher::Window w = ind::fisher::Window::new_mirror(capacity);
  for (std::uint64_t i = 0, n = capacity + v.phase(); i < n; ++i) w.push_mirrored(v.real());
  return w;
}

ind::fisher::State fisher_state(std::uint64_t capacity, Values& v) {
  ind::fisher::State s;
  s.buffer = mirrored(capacity, v);
  s.min_state.min = v.real();
  s.min_state.trail = v.count();
  s.max_state.max = v.real();
  s.max_state.trail = v.count();
  s.val1 = v.real();
  s.fish = v.real();
  return s;
}

// A lane record's fields, each from `v`.
template <class R>
R record(Values& v) {
  R r;
  std::apply([&](auto&... f) { ((f = v.real()), ...); }, r.fields());
  return r;
}

// One row per lane state: its states (make, for lane l), the lane counts
// its kernels gather, the gather and scatter (trip), and what a state is
// after them (expected).

struct ChandelierExit {
  static constexpr const char* name = "chandelierexit_simd::SimdState";
  using State = ind::chandelierexit::State;
  using Counts = std::index_sequence<1, 2, 4, 8, 16>;
  static State make(std::size_t, Values& v) {
    State s;
    s.min_state.min = v.real();
    s.min_state.trail = v.count();
    s.max_state.max = v.real();
    s.max_state.trail = v.count();
    s.atr_state.atr = v.real();
    s.atr_state.prev_close = v.real();
    return s;
  }
  template <std::size_t K>
  static void trip(Refs<State, K> from, Refs<State, K> into) {
    simd::chandelierexit_simd::SimdState<K>::make(from).write_states(into);
  }
  static State expected(const State& s) { return s; }
};

struct Trendline {
  static constexpr const char* name = "instantaneoustrendline_simd::SimdState";
  using State = ind::instantaneoustrendline::State;
  using Counts = std::index_sequence<1, 2, 4, 8, 16>;
  static State make(std::size_t, Values& v) {
    State s;
    fill(s.hd.price_buf, v);
    fill(s.hd.smooth_buf, v);
    fill(s.hd.detrender_buf, v);
    fill(s.hd.iq1_buf, v);
    for (double* x : {&s.hd.i2_prev, &s.hd.q2_prev, &s.hd.re_prev, &s.hd.im_prev, &s.hd.period, &s.hd.smooth_period,
                      &s.it_prev, &s.it_prev2, &s.alpha})
      *x = v.real();
    return s;
  }
  template <std::size_t K>
  static void trip(Refs<State, K> from, Refs<State, K> into) {
    std::array<const State*, K> read;
    for (std::size_t l = 0; l < K; ++l) read[l] = from[l];
    simd::instantaneoustrendline_simd::SimdState<K>::gather(read).write_states(into);
  }
  // The homodyne rings gathered oldest first from slot 0, one write
  // position for the group, and so scattered.
  static State expected(const State& s) {
    State e = s;
    e.hd.price_buf = oldest_first(s.hd.price_buf);
    e.hd.smooth_buf = oldest_first(s.hd.smooth_buf);
    e.hd.detrender_buf = oldest_first(s.hd.detrender_buf);
    e.hd.iq1_buf = oldest_first(s.hd.iq1_buf);
    return e;
  }
};

// Over assets one period for the group; the windows go back to their own
// ring positions.
struct FisherAssets {
  static constexpr const char* name = "fisher_simd::assets::SimdState";
  using State = ind::fisher::State;
  using Counts = std::index_sequence<1, 2, 4, 8, 16>;
  static State make(std::size_t, Values& v) { return fisher_state(9, v); }
  template <std::size_t K>
  static void trip(Refs<State, K> from, Refs<State, K> into) {
    simd::fisher_simd::assets::SimdState<K>::make(from).write_states(into);
  }
  static State expected(const State& s) { return s; }
};

// Over option sets every lane its own period (5 and 30 side by side).
struct FisherOptions {
  static constexpr const char* name = "fisher_simd::options::SimdState";
  using State = ind::fisher::State;
  using Counts = std::index_sequence<1, 2, 4, 8, 16>;
  static State make(std::size_t lane, Values& v) {
    static constexpr std::uint64_t kPeriods[] = {5, 30, 1, 14};
    return fisher_state(kPeriods[lane % 4], v);
  }
  template <std::size_t K>
  static void trip(Refs<State, K> from, Refs<State, K> into) {
    simd::fisher_simd::options::SimdState<K>::make(from).write_states(into);
  }
  static State expected(const State& s) { return s; }
};

// The kernels walk these records a pair of lanes at a time: the pair's
// record is gathered from one or two lane records and scattered back.
template <template <class> class Lane>
struct PairRecord {
  using State = Lane<double>;
  using Counts = std::index_sequence<1, 2>;
  static State make(std::size_t, Values& v) { return record<State>(v); }
  template <std::size_t K>
  static void trip(Refs<State, K> from, Refs<State, K> into) {
    Lane<orvik::numeric::Lanes<K>> pair = simd::lane_walk::gather<K, Lane>(from.data());
    simd::lane_walk::scatter<K, Lane>(pair, into.data());
  }
  static State expected(const State& s) { return s; }
};

struct Kvo : PairRecord<simd::kvo_simd::Lane> {
  static constexpr const char* name = "kvo_simd::SimdState";
};
struct Vosc : PairRecord<simd::vosc_simd::Lane> {
  static constexpr const char* name = "vosc_simd::SimdState";
};

template <class Row, std::size_t K>
void round_trip() {
  using State = typename Row::State;
  SCOPED_TRACE(std::string(Row::name) + " of " + std::to_string(K) + " lanes");
  std::array<State, K> from, into;
  for (std::size_t l = 0; l < K; ++l) {
    Values awkward(true, l), plain(false, l);
    from[l] = Row::make(l, awkward);
    into[l] = Row::make(l, plain);
  }
  const std::array<State, K> before = from;
  std::array<State*, K> f, t;
  for (std::size_t l = 0; l < K; ++l) {
    f[l] = &from[l];
    t[l] = &into[l];
  }
  Row::template trip<K>(Refs<State, K>(f), Refs<State, K>(t));
  for (std::size_t l = 0; l < K; ++l) {
    EXPECT_EQ(bits_of(into[l]), bits_of(Row::expected(before[l]))) << "lane " << l;
    EXPECT_EQ(bits_of(from[l]), bits_of(before[l])) << "gathered lane " << l;
  }
}

template <class Row, std::size_t... K>
void round_trips(std::index_sequence<K...>) {
  (round_trip<Row, K>(), ...);
}

template <class... Rows>
void every_row() {
  (round_trips<Rows>(typename Rows::Counts{}), ...);
}

}  // namespace

TEST(LaneStates, GatherThenScatterGivesEveryLaneItsStateBitForBit) {
  every_row<ChandelierExit, Trendline, FisherAssets, FisherOptions, Kvo, Vosc>();
}

}  // namespace test_lane_states
