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
#include <type_traits>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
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

using Backs = window_history::Backs<Walk>;  // the period count

// What an option lane carries through a loop of its own (OptionWatch::alone).
struct AloneCarried {
  static constexpr bool scalar_sums = true;  // window_watch::ScalarSums
  vortex::Sums<double> s;
};

// The option lanes' windows as lane_walk::watched takes them (the group's
// history of true ranges and movements), with a loop of its own for a lane
// whose window of three or fewer bars is summed afresh at every bar: the
// pairs took such bars one at a time, loading each lane's terms of each bar
// apart, where over one lane's history the fresh sums of four bars are a
// few vector additions on loads of the history shifted by a bar. The sums
// are added oldest first from 0, as `afresh` adds them, so the lane rounds
// as the pairs do; its watch follows the history's magnitudes as theirs.
struct OptionWatch : window_history::detail::OptionWatch<Walk> {
  using Record = window_history::detail::OptionLane<Walk>::Record<double>;

  static void alone(Record& r, const std::array<const double*, 6>& at, const std::array<double*, 3>& lines,
                    std::size_t run) {
    using numeric::Quad;
    const std::uint64_t p = r.backs[0];
    const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(p);
    const double* const tr = at[0];
    const double* const up = at[1];
    const double* const down = at[2];
    double* const out_up = lines[0];
    double* const out_down = lines[1];
    double* const out_tr = lines[2];
    const auto put = [=](std::size_t t, const vortex::Sums<double>& s) __attribute__((always_inline)) {
      out_up[t] = s.vi_up();
      out_down[t] = s.vi_down();
      if (out_tr != nullptr) out_tr[t] = tr[t];
    };
    // Bars that slide (a window that took in a NaN is no longer summed
    // afresh): the step's move.
    const auto plain = [=](AloneCarried c, std::size_t from, std::size_t to) {
      for (std::size_t t = from; t < to; ++t) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(t), o = i - back;
        c.s.move({tr[i], up[i], down[i]}, {tr[o], up[o], down[o]});
        put(t, c.s);
      }
      return c;
    };
    const auto careful = [=](AloneCarried c, std::size_t from, std::size_t to) {
      window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
        // Bar t's window, oldest first from its entry `span` − 1 bars back.
        const auto fresh = [&]<class T>(std::type_identity<T>, std::size_t t) __attribute__((always_inline)) {
          const std::ptrdiff_t oldest = static_cast<std::ptrdiff_t>(t) + 1 - static_cast<std::ptrdiff_t>(span);
          return vortex::fresh_sums<T>(span, [&](std::uint64_t j) __attribute__((always_inline)) {
            const std::ptrdiff_t i = oldest + static_cast<std::ptrdiff_t>(j);
            if constexpr (std::is_same_v<T, double>) return vortex::Movement<double>{tr[i], up[i], down[i]};
            else return vortex::Movement<Quad>{Quad::load(tr + i), Quad::load(up + i), Quad::load(down + i)};
          });
        };
        std::size_t t = from;
        if constexpr (!std::is_integral_v<decltype(span)>) {
          for (; t + 4 <= to; t += 4) {
            const vortex::Sums<Quad> s = fresh(std::type_identity<Quad>{}, t);
            s.vi_up().store(out_up + t);
            s.vi_down().store(out_down + t);
            if (out_tr != nullptr) Quad::load(tr + t).store(out_tr + t);
            c.s = {s.tr[3], s.up[3], s.down[3]};
          }
        }
        for (; t < to; ++t) {
          c.s = fresh(std::type_identity<double>{}, t);
          put(t, c.s);
        }
      });
      return c;
    };
    const auto magnitude = [](const auto& x) __attribute__((always_inline)) {
      using T = std::remove_cvref_t<decltype(x[0])>;
      return vortex::magnitude(vortex::Movement<T>{x[0], x[1], x[2]});
    };
    AloneCarried c{r.tr, r.up, r.down};
    c = window_watch::run<window_watch::Order::after>(c, r.watch, p, run, window_watch::of(magnitude, tr, up, down),
                                                       plain, careful);
    static_cast<vortex::Sums<double>&>(r) = c.s;
  }
};

// Where the lanes start at different bars (option sets of other periods),
// the runs between two starts are a few bars each (one, where the periods
// run one after the other): such a run's lanes each take the one-series run
// over its bars, where the group built its history and every pair's
// decisions for those few bars, and every lane's ring after them. A lane
// alone is the one-series run too.
struct OptionDriver {
  static constexpr std::size_t kFew = 16;  // bars of a run whose lanes go alone
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<vortex::IndicatorState, K> states,
                road_train::LaneParams<Backs, K> params) const {
    const std::size_t run = lane_walk::run_of<K>(out);
    if (K == 1 || run < kFew) {
      if (run == 0) return;
      for (std::size_t j = 0; j < K; ++j)
        vortex::run_bars(*states[j], in[j][0].first(run), in[j][1].first(run), in[j][2].first(run),
                         out[j][0].data(), out[j][1].data(), out[j][2].empty() ? nullptr : out[j][2].data());
      return;
    }
    // The group's bars enter one history once, each lane walked through
    // OptionWatch, its sums moved by its own window's leaving entries.
    if constexpr (K > 1) window_history::OptionDriver<Walk, OptionWatch>{}.next_run<K>(in, out, states, params);
  }
};

// Both batch forms (frames.hpp): assets are checked in the standard order.
struct Frame {
  static constexpr std::size_t inputs = vortex::kInputs, options = vortex::kOptions, outputs = 3;
  using LaneState = vortex::IndicatorState;
  using IndicatorState = vortex::IndicatorState;
  using Settings = Backs;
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
  static OptionDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params&, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return std::move(s);
  }
};

}  // namespace orvik::indicators::simd_indicators::vortex_simd
