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
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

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
  // window before the run; the sweeps' series.
  std::array<std::vector<double>, G> rows;
  std::array<double*, G> now{};  // each row at the run's first bar
  std::array<std::size_t, G> span{};
  std::array<LaneState*, G> states;
  Sides sides;

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In&, const Group& group)
      : rows(make_rows(args, j, group)),
        now(starts(rows, args, j)),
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
  template <class Args, class Group>
  static std::array<std::vector<double>, G> make_rows(const Args& args, std::size_t j, const Group& group) {
    std::array<std::vector<double>, G> r;
    for (std::size_t g = 0; g < G; ++g) {
      const core::Window& w = group[g]->buffer;
      ORVIK_ASSERT(w.count == w.capacity && w.capacity == args.span(j + g),
                   "stochastic RSI lanes need full windows of their period");
      const std::span<const double> window(w.vals.data() + w.index, w.capacity);  // mirror layout: one run
      r[g].reserve(w.capacity - 1 + args.run);
      r[g].assign(window.begin() + 1, window.end());
      r[g].resize(w.capacity - 1 + args.run);
    }
    return r;
  }
  template <class Args>
  static std::array<double*, G> starts(std::array<std::vector<double>, G>& rows, const Args& args, std::size_t j) {
    std::array<double*, G> s{};
    for (std::size_t g = 0; g < G; ++g) s[g] = rows[g].data() + (args.span(j + g) - 1);
    return s;
  }
  static typename Sides::Low::Sources sources(const std::array<double*, G>& now) {
    typename Sides::Low::Sources s{};
    for (std::size_t g = 0; g < G; ++g) s[g] = now[g];
    return s;
  }
};

// What the kernel is made from: each lane's period (its window's span), the
// run's length and the rescans of windows holding a NaN.
template <class Period>
struct Args : extreme_lanes::Spans<Period> {
  std::size_t run;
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
  const Args<Period> args{{period, extreme_lanes::Rescans{straight, extreme_lanes::Scan::kBlocks}}, bars};
  extreme_lanes::walk<Kernel, K, Lane>(taps, lane_walk::lines_of<K, 2>(outputs), states, bars, args);
}

}  // namespace orvik::indicators::simd_indicators::stochrsi_simd
