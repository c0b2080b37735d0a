#pragma once
// The stochastic RSI in lanes: a lane's record is the RSI's (its averages,
// last price and factor pair), its window's two trackers and its flat range,
// walked with the sweeps of extreme_lanes.hpp over the lane's RSI values; its
// window of the last p RSI values lives in the lane state beside the record.
// For a run the kernel keeps each lane's RSI values in a row of its own (the
// window's older values first), which the sweeps read as their series, and
// writes the window back as the one-series pushes leave it. Each bar is the
// one-series step: rsi::step, the extremes with a tie moving to the newest
// bar, stochrsi::stochastic. Without NaN in a window every lane equals the
// one-series path bit for bit; windows holding a NaN are rescanned as before
// (single values up to period 14 over assets and 13 over option sets, the
// whole window by blocks of 8 past it), which may settle elsewhere than the
// one-series scans.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <tuple>
#include <utility>

#include "fault.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"
#include "indicators/stochrsi.hpp"

namespace orvik::indicators::simd_indicators::stochrsi_simd {

namespace core = indicators::stochrsi;

enum Line : std::size_t { kStochrsi = 0, kRsi = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  rsi_simd::Lane<T> rsi;
  T flat{};  // stochrsi::flat_range of the period
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), rsi.fields(), std::tie(flat)); }
};

// A lane's state: its record and its full window in the mirror layout.
struct LaneState : Lane<double> {
  core::Window buffer;
};

inline LaneState lane(core::State&& s, std::uint64_t period, const core::Multipliers& m) {
  LaneState l;
  static_cast<Lane<double>&>(l) = {extreme_lanes::range(s), rsi_simd::lane(s.rsi_state, m), core::flat_range(period)};
  l.buffer = std::move(s.buffer);
  return l;
}

inline core::State state(LaneState&& l) {
  core::State s;
  s.buffer = std::move(l.buffer);
  extreme_lanes::put_range(l, s);
  s.rsi_state = rsi_simd::state(l.rsi);
  return s;
}

template <std::size_t G>
struct Kernel {
  using T = Lanes<G>;
  using Sides = extreme_lanes::Sides<G>;
  using Hot = typename Sides::Hot;
  using Fed = T;  // the bar's RSI values

  // Each lane's RSI values of the run, after the span - 1 values of its
  // window before the run (the sweeps' series), in rows of the run's scratch.
  std::array<double*, G> now{};  // each row at the run's first bar
  std::array<std::size_t, G> span{};
  std::array<LaneState*, G> states;
  Sides sides;

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In&, const Group& group)
      : now(make_rows(args, j, group)),
        span(extreme_lanes::spans_of<G>(args, j)),
        states(group),
        sides(sources(now), sources(now), span, extreme_lanes::scans_of<G>(args, j)) {}

  Hot start() const { return sides.start(); }
  Fed feed(Lane<T>& r, std::size_t t, const std::array<T, 1>& x) const {
    const T rsi = indicators::rsi::step(r.rsi.up_sum, r.rsi.down_sum, r.rsi.prev_real, x[0], r.rsi.carry,
                                        r.rsi.weight);
    now[0][t] = rsi.p[0][0];
    if constexpr (G == 2) now[1][t] = rsi.p[0][1];
    return rsi;
  }
  Fed again(std::size_t t, const std::array<T, 1>&) const {
    T rsi = T::zero();
    rsi.p[0][0] = now[0][t];
    if constexpr (G == 2) rsi.p[0][1] = now[1][t];
    return rsi;
  }
  bool ready(const Hot& h, std::size_t t, const Fed& rsi) const { return Sides::ready(h, t, rsi, rsi); }
  template <bool Ready>
  std::array<T, 2> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 1>&, const Fed& rsi) const {
    sides.template step<Ready>(h, t, rsi, rsi, r);
    return {core::stochastic(rsi, r.low.extreme, r.high.extreme, r.flat), rsi};
  }
  // Each window as the run's pushes leave it: only the last `capacity` of
  // them can still be in it.
  void finish(std::size_t run) {
    for (std::size_t g = 0; g < G; ++g) {
      core::Window& w = states[g]->buffer;
      const std::size_t kept = std::min<std::size_t>(run, w.capacity);
      w.index = (w.index + (run - kept)) % w.capacity;
      for (std::size_t t = run - kept; t < run; ++t) w.push_mirrored(now[g][t]);
    }
  }

 private:
  // Lane g's row: the older values of its window, then room for the run.
  template <class Args, class Group>
  static std::array<double*, G> make_rows(const Args& args, std::size_t j, const Group& group) {
    std::array<double*, G> now{};
    for (std::size_t g = 0; g < G; ++g) {
      const core::Window& w = group[g]->buffer;
      ORVIK_ASSERT(w.count == w.capacity && w.capacity == args.span(j + g),
                   "stochastic RSI lanes need full windows of their period");
      double* const row = args.rows + g * args.stride;
      std::copy(w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + 1),
                w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + w.capacity), row);  // mirror layout: one run
      now[g] = row + (w.capacity - 1);
    }
    return now;
  }
  static typename Sides::Low::Sources sources(const std::array<double*, G>& now) {
    typename Sides::Low::Sources s{};
    for (std::size_t g = 0; g < G; ++g) s[g] = now[g];
    return s;
  }
};

// What the kernel is made from: each lane's period (its window's span), the
// rescans of windows holding a NaN, and the run's scratch: a row of `stride`
// values per lane of a pair, which every pair of the group reuses in turn.
template <class Period>
struct Args : extreme_lanes::Spans<Period> {
  double* rows;
  std::size_t stride;
};

// One run of a lane group: lane j's period is period(j), its input windows
// hold its bars from the run's first, its lines [stochrsi, rsi] one cell per
// bar (rsi null where not selected). Windows holding a NaN are rescanned
// straight up to a span of straight + 1.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period, std::size_t straight) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  std::size_t longest = 0;
  for (std::size_t j = 0; j < K; ++j) longest = std::max<std::size_t>(longest, period(j));
  const std::size_t stride = longest - 1 + bars;
  // Written before read: no need to clear it.
  const auto rows = std::make_unique_for_overwrite<double[]>(std::min<std::size_t>(K, 2) * stride);
  const Args<Period> args{{period, extreme_lanes::Rescans{straight, extreme_lanes::Scan::kBlocks}}, rows.get(),
                          stride};
  extreme_lanes::walk<Kernel, K, Lane>(taps, lane_walk::lines_of<K, 2>(outputs), states, bars, args);
}

}  // namespace orvik::indicators::simd_indicators::stochrsi_simd
