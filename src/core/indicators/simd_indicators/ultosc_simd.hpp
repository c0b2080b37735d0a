#pragma once
// The ultimate oscillator in lanes, walked by window_history: the pressure of
// each bar enters the history, and the values leaving the short, medium and
// long windows are read that many entries back. The pressure, the sum moves
// and the oscillator are the core's templates, so every lane rounds as the
// one-series step: outputs, sums and rings are bit for bit those of the
// one-series call. One description serves both batch forms.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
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
// other way). Two bars' oscillators go through the divider at once, a Quad
// each quotient (window_history::TwoBarLines): the pass's three quotients a
// bar took the divider three turns a pair.
struct AssetWalk : Walk {
  // As Sums::value makes each lane's.
  static std::array<numeric::Quad, 3> two_bar_lines(const Sums<numeric::Quad>& s,
                                                    const std::array<numeric::Quad, 2>& in) {
    using numeric::Quad;
    const Quad medium = Quad::splat(2.0) * s.bp_medium / s.tr_medium;
    const Quad short_ratio = Quad::splat(4.0) * s.bp_short / s.tr_short;
    return {missing_bars::within((s.bp_long / s.tr_long + (medium + short_ratio)) * Quad::splat(14.285714285714286),
                                 0.0, 100.0),
            in[1], in[0]};
  }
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

// What an option lane carries through a loop of its own (OptionWatch::alone).
struct AloneCarried {
  static constexpr bool scalar_sums = true;  // window_watch::ScalarSums
  ultosc::Sums<double> sums;
};

// The option lanes' windows as lane_walk::watched takes them (the group's
// history of pressures and ranges), with a loop of its own for a lane with a
// window of three or fewer bars, summed afresh at every bar: the pairs took
// such bars one at a time, each bar's taps through the stack, where over one
// lane's history four bars go to an operation as in the one-series run (the
// entries loaded four at a time, the short windows' fresh sums side by side,
// the sliding sums' additions bar by bar, four bars' quotients in three
// divisions). The sums are added as `afresh` and `move` add them, so the
// lane rounds as the pairs do; its watches follow the history's magnitudes
// as theirs.
//
// Lanes alone of one call of lane_walk::watched whose windows are alike and
// whose watches are the same (equal option sets of one series) take the
// first such lane's decisions as it took them (`Shared`, set by
// option_lanes around the call, which hands alone one lane at a time): on
// series whose windows go through the rule every few bars, each lane
// deciding its own took as long as its bars.
struct OptionWatch : window_history::detail::OptionWatch<Walk> {
  using Record = window_history::detail::OptionLane<Walk>::Record<double>;
  using Script = window_watch::Chunks::Script;

  // Lane j (its record lanes[j]) takes the decisions of lane leader[j]
  // (j: its own, recorded into scripts[j], and handed on where
  // `followed[j]`). unsettled[j]: whether lane j's last block ended in a
  // chunk that did not settle, so that its next block's chunks are decided
  // before its loop runs them: each block starts a run of the rule, whose
  // first chunk the loop ran as it says, and on bars without a trade ran
  // again through its events (a quarter of a lane's time).
  struct Shared {
    std::span<Record* const> lanes;
    std::span<const std::size_t> leader;
    std::span<const bool> followed;
    std::span<Script> scripts;
    std::span<bool> recorded;
    std::span<bool> unsettled;
  };
  static inline thread_local const Shared* shared = nullptr;

  static void alone(Record& r, const std::array<const double*, 8>& at, const std::array<double*, 3>& lines,
                    std::size_t run) {
    using numeric::Quad;
    using ultosc::Pressure;
    const double* const bp = at[0];
    const double* const tr = at[1];
    double* const osc = lines[0];
    double* const out_tr = lines[1];
    double* const out_bp = lines[2];
    const std::array<std::uint64_t, 3> periods = r.backs;
    const auto four = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
      return Pressure<Quad>{Quad::load(bp + i), Quad::load(tr + i)};
    };
    const auto term = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
      return Pressure<double>{bp[i], tr[i]};
    };
    // Bars [from, to), the windows fresh.four(j) and fresh.one(j) name
    // summed afresh at each, the others slid; the scale of what they took
    // in where asked.
    const auto bars = [=]<class Fresh, class... Seen>(AloneCarried k, std::size_t from, std::size_t to,
                                                      const Fresh& fresh, Seen&... seen) {
      [[maybe_unused]] window_watch::Scaling scaling;
      std::size_t j = from;
      for (; j + 4 <= to; j += 4) {
        const auto i = static_cast<std::ptrdiff_t>(j);
        const Pressure<Quad> in = four(i);
        if constexpr (sizeof...(Seen) != 0) scaling.add(ultosc::magnitude(in));
        if (out_tr != nullptr) in.tr.store(out_tr + j);
        if (out_bp != nullptr) in.bp.store(out_bp + j);
        ultosc::four_bars(k.sums, periods, fresh.four(j), i, in, four, osc != nullptr ? osc + j : nullptr);
      }
      for (; j < to; ++j) {
        const auto i = static_cast<std::ptrdiff_t>(j);
        const Pressure<double> in = term(i);
        if constexpr (sizeof...(Seen) != 0) scaling.add(ultosc::magnitude(in));
        if (out_tr != nullptr) out_tr[j] = in.tr;
        if (out_bp != nullptr) out_bp[j] = in.bp;
        ultosc::one_bar(k.sums, periods, fresh.one(j), i, in, term, osc != nullptr ? osc + j : nullptr);
      }
      if constexpr (sizeof...(Seen) != 0) {
        const window_watch::Scale found = scaling.scale();
        (seen.set(0, found), ...);
        (seen.set(1, found), ...);
        (seen.set(2, found), ...);
      }
      return k;
    };
    const auto magnitude = [](const auto& x) __attribute__((always_inline)) {
      using T = std::remove_cvref_t<decltype(x[0])>;
      return ultosc::magnitude(Pressure<T>{x[0], x[1]});
    };
    const auto all = window_watch::of(magnitude, bp, tr);
    Script* record = nullptr;
    const Script* replay = nullptr;
    bool* recorded = nullptr;
    bool* unsettled = nullptr;
    if (const Shared* g = shared) {
      for (std::size_t j = 0; j < g->lanes.size(); ++j) {
        if (g->lanes[j] != &r) continue;
        const std::size_t l = g->leader[j];
        if (l != j) {
          if (g->recorded[l]) replay = &g->scripts[l];
        } else {
          record = &g->scripts[j];
          record->steps.clear();
          record->events.clear();
          if (g->followed[j]) recorded = &g->recorded[j];
          unsettled = &g->unsettled[j];
        }
        break;
      }
    }
    AloneCarried c{r};
    c = ultosc::ruled(c, {&r.of(0), &r.of(1), &r.of(2)}, periods, run, all, bars, record, replay,
                      unsettled != nullptr && *unsettled);
    if (recorded != nullptr) *recorded = true;
    if (unsettled != nullptr) {
      // As the rule decides after a chunk whether the next is decided first.
      const auto& steps = record->steps;
      *unsettled = !steps.empty() && !steps.back().settled &&
                   !window_watch::Chunks::as_said(
                       steps.back().chunk, std::span<const window_watch::Event>(record->events.data() + steps.back().from,
                                                                                steps.back().to - steps.back().from));
    }
    static_cast<ultosc::Sums<double>&>(r) = c.sums;
  }
};

// What equal option sets of one series share over a block of
// window_history::options (OptionWatch::Shared, set while the block is
// walked): lane j follows the first lane before it of the same windows and
// the same watches.
template <std::size_t K>
struct Sharing {
  using Record = OptionWatch::Record;
  std::array<OptionWatch::Script, K> scripts;
  std::array<std::size_t, K> leader;
  std::array<bool, K> followed, recorded;
  std::array<bool, K> unsettled{};  // over the blocks of a run
  OptionWatch::Shared shared;

  struct Within {
    explicit Within(const OptionWatch::Shared* s) { OptionWatch::shared = s; }
    Within(const Within&) = delete;
    ~Within() { OptionWatch::shared = nullptr; }
  };
  Within block(const std::array<Record*, K>& records, const std::array<Periods, K>& backs) {
    const auto same_watches = [](const Record& a, const Record& b) {
      for (std::size_t k = 0; k < Walk::backs; ++k) {
        const window_watch::Watch &x = a.watches[k], &y = b.watches[k];
        if (std::bit_cast<std::uint64_t>(x.peak) != std::bit_cast<std::uint64_t>(y.peak) || x.quiet != y.quiet ||
            x.since.bars != y.since.bars)
          return false;
      }
      return true;
    };
    followed.fill(false);
    recorded.fill(false);
    for (std::size_t j = 0; j < K; ++j) {
      leader[j] = j;
      for (std::size_t i = 0; i < j; ++i)
        if (leader[i] == i && backs[i] == backs[j] && same_watches(*records[i], *records[j])) {
          leader[j] = i;
          followed[i] = true;
          break;
        }
    }
    shared = {records, leader, followed, scripts, recorded, unsettled};
    return Within(&shared);
  }
};

using OptionDriver = window_history::OptionDriver<Walk, OptionWatch, Sharing>;

// The asset lanes a pair at a time (window_history::assets), a lane left
// over alone through the one-series run, whose bars it takes as that call
// would (ultosc::run_batch): a pass of one lane compiled the pass's every
// loop again, for a lane that the one-series run takes faster.
struct AssetDriver {
  static constexpr bool by_pairs = true;
  Periods backs;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const {
    if constexpr (K == 1) {
      const std::size_t run = lane_walk::run_of<1>(out);
      if (run == 0) return;
      window_history::detail::check_ring<Walk>(*states[0], backs[2]);
      const auto line = [&](std::size_t k) { return out[0][k].empty() ? nullptr : out[0][k].data(); };
      ultosc::run_batch(*states[0], backs[0], backs[1], in[0][0].data(), in[0][1].data(), in[0][2].data(), run,
                        line(0), line(1), line(2));
    } else {
      window_history::AssetDriver<AssetWalk>{backs}.next_run<K>(in, out, states, params);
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
  static AssetDriver driver(const Params& p, indicator_types::OptionalOutputs) { return {p}; }
  static OptionDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return IndicatorState{std::move(s), {p[0], p[1]}};
  }
};

}  // namespace orvik::indicators::simd_indicators::ultosc_simd
