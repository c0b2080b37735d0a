#pragma once
// The vortex indicator in lanes, walked by window_history: a bar's true range
// and movements enter the history, and the bar leaving a lane's window is
// read p entries back. The movement, the sum moves and the quotients are the
// core's templates (the true range of the one-series path included), so every
// lane rounds as the one-series step: outputs, sums and rings are bit for bit
// those of the one-series call. One description serves both batch forms.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/window_history.hpp"
#include "indicators/vortex.hpp"

namespace orvik::indicators::simd_indicators::vortex_simd {

// The lane record of both batch forms: each lane's window sums over K lanes.
// Over assets each lane's previous bar travels beside them; over option sets
// the group keeps one previous bar and one history of the bars' entries.
namespace assets {
template <std::size_t K>
using SimdState = vortex::Sums<orvik::numeric::Lanes<K>>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = vortex::Sums<orvik::numeric::Lanes<K>>;
}  // namespace options

// The window walk: series tr, up, down; one window.
struct Walk {
  static constexpr std::size_t inputs = 3, series = 3, backs = 1, lines = 3;  // lines: vi_up, vi_down, tr
  using State = vortex::IndicatorState;
  template <class T>
  using Sums = vortex::Sums<T>;
  template <class T>
  struct Prev {
    T close, low, high;
    auto fields() { return std::tie(close, low, high); }
  };
  static bool full(const State& s, std::uint64_t cap) {
    return s.buffer.capacity == cap && s.buffer.count == cap && !s.buffer.validate();
  }
  static auto& ring(auto& s) { return s.buffer; }
  static std::array<double, 3> slot(const State& s, std::uint64_t k) {
    return {s.buffer.vecs.first[k], s.buffer.vecs.second[k][0], s.buffer.vecs.second[k][1]};
  }
  static void put(State& s, std::uint64_t k, const std::array<double, 3>& e) {
    s.buffer.vecs.first[k] = e[0];
    s.buffer.vecs.second[k].set(0, e[1]);
    s.buffer.vecs.second[k].set(1, e[2]);
  }
  static Sums<double> sums(const State& s) { return s.sums(); }
  static void set_sums(State& s, const Sums<double>& x) { s.set_sums(x); }
  static Prev<double> prev(const State& s) { return {s.prev_close, s.prev_low_high[0], s.prev_low_high[1]}; }
  static auto watched(const State& s, const std::array<const double*, 3>& bars) {
    return vortex::watched(s, bars[0], bars[1], bars[2]);
  }
  static void set_prev(State& s, const Prev<double>& p) {
    s.prev_close = p.close;
    s.prev_low_high.set(0, p.low);
    s.prev_low_high.set(1, p.high);
  }
  template <class T>
  static std::array<T, 3> enter(Prev<T>& p, const std::array<T, 3>& bar) {
    const vortex::Movement<T> m = vortex::movement(bar[0], bar[1], p.close, p.low, p.high);
    p = {bar[2], bar[1], bar[0]};
    return {m.tr, m.up, m.down};
  }
  template <class T>
  static void move(Sums<T>& s, const std::array<T, 3>& in, const std::array<std::array<T, 3>, 1>& out) {
    s.move({in[0], in[1], in[2]}, {out[0][0], out[0][1], out[0][2]});
  }
  template <class T>
  static std::array<T, 3> lines_of(const Sums<T>& s, const std::array<T, 3>& in) {
    return {s.vi_up(), s.vi_down(), in[0]};
  }
  template <class T>
  static T magnitude(const std::array<T, 3>& e) {
    return vortex::magnitude(vortex::Movement<T>{e[0], e[1], e[2]});
  }
  static window_watch::Watch& watch(State& s, std::size_t) { return s.watch; }
  template <class T, class Entry>
  [[gnu::always_inline]] static void afresh(Sums<T>& s, std::size_t, std::uint64_t p, Entry&& entry) {
    s = vortex::fresh_sums<T>(p, [&](std::uint64_t j) {
      const std::array<T, 3> e = entry(j);
      return vortex::Movement<T>{e[0], e[1], e[2]};
    });
  }
};

// Both batch forms (frames.hpp): assets are checked in the standard order.
struct Frame {
  static constexpr std::size_t inputs = vortex::kInputs, options = vortex::kOptions, outputs = 3;
  using LaneState = vortex::IndicatorState;
  using IndicatorState = vortex::IndicatorState;
  using Settings = window_history::Backs<Walk>;  // the period count
  using Params = Settings;

  static std::uint64_t min_length(const std::array<double, options>& set) { return vortex::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!vortex::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) { return {common::to_count(set[0])}; }
  // The seeding takes bars 1 .. p into the window; the lines start at bar p + 1.
  static frames::Layout<outputs> layout(const Params& p, std::size_t n, indicator_types::OptionalOutputs flags) {
    return {.warm_up = p[0] + 1,
            .lookback = 0,
            .lengths = {n - p[0] - 1, n - p[0] - 1, indicator_types::selected(flags, 0) ? n - 1 : 0}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return LaneState::init_state(in[0], in[1], in[2], p[0], l[2]);
  }
  static window_history::AssetDriver<Walk> driver(const Params& p, indicator_types::OptionalOutputs) { return {p}; }
  static window_history::OptionDriver<Walk> driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params&, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return std::move(s);
  }
};

}  // namespace orvik::indicators::simd_indicators::vortex_simd
