#pragma once
// The ultimate oscillator in lanes, walked by window_history: the pressure of
// each bar enters the history, and the values leaving the short, medium and
// long windows are read that many entries back. The pressure, the sum moves
// and the oscillator are the core's templates, so every lane rounds as the
// one-series step: outputs, sums and rings are bit for bit those of the
// one-series call. One description serves both batch forms.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/window_history.hpp"
#include "indicators/ultosc.hpp"

namespace orvik::indicators::simd_indicators::ultosc_simd {

using State = ultosc::State;
using Periods = std::array<std::uint64_t, 3>;  // short, medium, long

// The window walk: series bp, tr; windows short, medium, long.
struct Walk {
  static constexpr std::size_t inputs = 3, series = 2, backs = 3, lines = 3;  // lines: ultosc, tr, bp
  using State = ultosc::State;
  template <class T>
  using Sums = ultosc::Sums<T>;
  template <class T>
  struct Prev {
    T close;
    auto fields() { return std::tie(close); }
  };
  static bool full(const State& s, std::uint64_t cap) {
    return s.buffer.capacity == cap && s.buffer.is_full() && s.buffer.is_valid_ring();
  }
  static auto& ring(auto& s) { return s.buffer; }
  static std::array<double, 2> slot(const State& s, std::uint64_t k) { return {s.buffer.vals[0][k], s.buffer.vals[1][k]}; }
  static void put(State& s, std::uint64_t k, const std::array<double, 2>& e) {
    s.buffer.vals[0][k] = e[0];
    s.buffer.vals[1][k] = e[1];
  }
  static Sums<double> sums(const State& s) { return ultosc::sums_of(s); }
  static void set_sums(State& s, const Sums<double>& x) { ultosc::set_sums(s, x); }
  static Prev<double> prev(const State& s) { return {s.prev_close}; }
  static auto watched(const State& s, const std::array<const double*, 3>& bars) {
    return ultosc::watched(s, bars[0], bars[1], bars[2]);
  }
  static void set_prev(State& s, const Prev<double>& p) { s.prev_close = p.close; }
  template <class T>
  static std::array<T, 2> enter(Prev<T>& p, const std::array<T, 3>& bar) {
    const ultosc::Pressure<T> x = ultosc::pressure(bar[0], bar[1], bar[2], p.close);
    p.close = bar[2];
    return {x.bp, x.tr};
  }
  template <class T>
  static void move(Sums<T>& s, const std::array<T, 2>& in, const std::array<std::array<T, 2>, 3>& out) {
    s.move({in[0], in[1]}, {out[0][0], out[0][1]}, {out[1][0], out[1][1]}, {out[2][0], out[2][1]});
  }
  template <class T>
  static std::array<T, 3> lines_of(const Sums<T>& s, const std::array<T, 2>& in) {
    return {s.value(), in[1], in[0]};
  }
  template <class T>
  static T magnitude(const std::array<T, 2>& e) {
    return ultosc::magnitude(ultosc::Pressure<T>{e[0], e[1]});
  }
  static window_watch::Watch& watch(State& s, std::size_t back) { return s.watch(back); }
  template <class T, class Entry>
  [[gnu::always_inline]] static void afresh(Sums<T>& s, std::size_t back, std::uint64_t p, Entry&& entry) {
    // A window of one value, added to 0 as fresh_sums adds it, without its
    // Pressure: through it the entry and the sums went to the stack at every
    // bar (option sets of short windows of 1 bar, 0.94 of the time so; the
    // longer spans' loops take twice their time the other way).
    if (p == 1) {
      const std::array<T, 2> e = entry(0);
      s.sum(0, back) = numeric::splat<T>(0.0) + e[0];
      s.sum(1, back) = numeric::splat<T>(0.0) + e[1];
      return;
    }
    const ultosc::Pressure<T> f = ultosc::fresh_sums<T>(p, [&](std::uint64_t j) {
      const std::array<T, 2> e = entry(j);
      return ultosc::Pressure<T>{e[0], e[1]};
    });
    s.sum(0, back) = f.bp;
    s.sum(1, back) = f.tr;
  }
};

// The asset pass's walk. A window is taken afresh through a switch on its
// span at every bar where it holds at most three values; its sums added as
// they come stay in registers across the switch, where through fresh_sums's
// Pressure each entry and the sums went to the stack and back (short,
// medium and long windows of 1, 2 and 3 bars cost 10.6 ns a lane-bar so,
// 6.4 thus; the shortest window, whose span the stretch's loop knows, went
// so too, its entries stored twice at every bar). A bar's entries are made
// a pair of lanes at a time for the same reason: copied out of Pressure
// whole, they went to the stack at every bar. The option lanes' walk
// compiles better as Walk takes them (its loop took twice its time the
// other way).
struct AssetWalk : Walk {
  template <class T>
  [[gnu::always_inline]] static std::array<T, 2> enter(Prev<T>& p, const std::array<T, 3>& bar) {
    const ultosc::Pressure<T> x = ultosc::pressure(bar[0], bar[1], bar[2], p.close);
    p.close = bar[2];
    std::array<T, 2> r;
    r[0].p[0] = x.bp.p[0];
    r[1].p[0] = x.tr.p[0];
    return r;
  }
  template <class T, class Entry>
  [[gnu::always_inline]] static void afresh(Sums<T>& s, std::size_t back, std::uint64_t p, Entry&& entry) {
    T bp = numeric::splat<T>(0.0), tr = bp;
    window_watch::afresh_each(0, p, [&](std::uint64_t j) {
      const std::array<T, 2> e = entry(j);
      bp = bp + e[0];
      tr = tr + e[1];
    });
    if (back == 0) {
      s.bp_short = bp;
      s.tr_short = tr;
    } else if (back == 1) {
      s.bp_medium = bp;
      s.tr_medium = tr;
    } else {
      s.bp_long = bp;
      s.tr_long = tr;
    }
  }
};

// Both batch forms (frames.hpp): assets are checked in the standard order.
struct Frame {
  static constexpr std::size_t inputs = ultosc::kInputs, options = ultosc::kOptions, outputs = 3;
  using LaneState = State;
  using IndicatorState = ultosc::IndicatorState;
  using Settings = Periods;
  using Params = Periods;

  static std::uint64_t min_length(const std::array<double, options>& set) { return ultosc::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!ultosc::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) {
    return {common::to_count(set[0]), common::to_count(set[1]), common::to_count(set[2])};
  }
  // The seeding steps bars 1 .. long and writes the oscillator of bar long.
  static frames::Layout<outputs> layout(const Params& p, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    return {.warm_up = p[2] + 1,
            .lookback = 0,
            .lengths = {n - p[2], selected(flags, 0) ? n - 1 : 0, selected(flags, 1) ? n - 1 : 0},
            .seeded = 1};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return State::init_state(in[0], in[1], in[2], p, l[0], l[1], l[2]);
  }
  static window_history::AssetDriver<AssetWalk> driver(const Params& p, indicator_types::OptionalOutputs) {
    return {p};
  }
  static window_history::OptionDriver<Walk> driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return IndicatorState{std::move(s), {p[0], p[1]}};
  }
};

}  // namespace orvik::indicators::simd_indicators::ultosc_simd
