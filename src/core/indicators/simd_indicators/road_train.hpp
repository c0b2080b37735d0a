#pragma once
// The batch engine's lane scheduler. N work items of one indicator (assets
// over one option set, or option sets over one asset) are right-aligned so
// that all their series end together, and the items that have started are
// advanced run by run in lane groups of K = 16, 8, 4, 2, 1 lanes (K <= N;
// asset groups of 8 and 16 reach their kernels four lanes at a time, see
// kWidest). A run never crosses the start of a pending item, so every group
// shares one run length. The scheduler reads no series value: it only cuts windows.
#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::road_train {

// The per-lane parameter type of the multi-asset form, whose shared options
// travel in the driver value instead.
struct NoParams {};

// True for lanes of the multi-asset form (params P = NoParams), false for
// lanes of option sets: what a driver of both forms dispatches on.
template <class P>
inline constexpr bool kAssetLanes = std::is_same_v<P, NoParams>;

using InWindow = std::span<const double>;
using OutWindow = std::span<double>;
// One lane's windows: one per input series, one per output line.
using InList = std::span<const InWindow>;
using OutList = std::span<const OutWindow>;

// What a kernel for K lanes receives; lane j of each list is the same item.
template <std::size_t K>
using LaneInputs = std::span<const InList, K>;
template <std::size_t K>
using LaneOutputs = std::span<const OutList, K>;
template <class S, std::size_t K>
using LaneStates = std::span<S* const, K>;
template <class P, std::size_t K>
using LaneParams = std::span<const P* const, K>;

// The most input series or output lines of one lane.
inline constexpr std::size_t kMaxWindows = 8;

// One lane's windows, held in place: vectors would be four small
// allocations a lane, which on short series weigh on a call.
template <class W>
class WindowList {
 public:
  WindowList() = default;
  WindowList(std::initializer_list<W> windows) {
    for (const W& w : windows) push_back(w);
  }
  template <class Range>
    requires requires(const Range& r) { W(*std::begin(r)); }
  explicit WindowList(const Range& windows) {
    for (const auto& w : windows) push_back(W(w));
  }

  void push_back(const W& w) {
    ORVIK_ASSERT(size_ < kMaxWindows, "more windows in one lane than the engine holds");
    items_[size_++] = w;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const W& operator[](std::size_t k) const { return items_[k]; }
  const W* begin() const { return items_.data(); }
  const W* end() const { return items_.data() + size_; }

 private:
  std::array<W, kMaxWindows> items_{};
  std::size_t size_ = 0;
};

// One lane's work. The frame fills everything but `start`; the scheduler
// owns the record from add_asset on.
template <class S, class P = NoParams>
struct Asset {
  WindowList<InWindow> inputs;    // all of one length L; the first decides it
  WindowList<OutWindow> outputs;  // unselected lines empty
  S state;
  std::uint64_t index = 0;       // place in the caller's list
  std::uint64_t start = 0;       // set by the scheduler
  std::uint64_t lookback = 0;    // values every input window holds before the run
  std::uint64_t input_pos = 0;   // next bar to compute (less the lead d, see next())
  std::uint64_t output_pos = 0;  // next cell of the reference line to write
  std::size_t reference = 0;     // the output line whose cells the runs count
  const P* params = nullptr;     // multi-option form only
};

// One lane group of one run. The window lists it views live in the
// scheduler and stay valid until the scheduler's next call to next().
// Entries past `lanes` are never set nor read, and a run clears none of
// them (the views too, in unions, which leave them as they are): the lanes
// of a batch call over distinct periods start a bar apart, one run each,
// and clearing a run's groups cost it more than its lanes' bar.
template <class S, class P, std::size_t N>
struct Trailer {
  Trailer() {}
  std::array<S*, N> states;
  union {
    std::array<InList, N> inputs;
  };
  union {
    std::array<OutList, N> outputs;
  };
  std::array<const P*, N> params;
  std::uint64_t lanes = 0;  // K: 1, 2, 4, 8 or 16, never above N
};

// The groups of one run, in the order formed; empty once the batch has ended.
template <class S, class P, std::size_t N>
class Run {
 public:
  // One group per set bit of the started count (or one of N).
  static constexpr std::size_t capacity = std::bit_width(N);

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const Trailer<S, P, N>& operator[](std::size_t i) const { return groups_[i]; }
  const Trailer<S, P, N>* begin() const { return groups_.data(); }
  const Trailer<S, P, N>* end() const { return groups_.data() + count_; }
  Trailer<S, P, N>& push() {
    ORVIK_ASSERT(count_ < capacity, "more lane groups in one run than lanes allow");
    return groups_[count_++];
  }

 private:
  std::array<Trailer<S, P, N>, capacity> groups_;
  std::size_t count_ = 0;
};

// A driver advances K lanes over one run: next_run<K>(inputs, outputs, states, params).
template <class D, class S, class P, std::size_t K>
concept KernelFor = requires(const D& d, LaneInputs<K> in, LaneOutputs<K> out, LaneStates<S, K> st,
                             LaneParams<P, K> pa) { d.template next_run<K>(in, out, st, pa); };

// A driver whose kernel advances each lane pair on its own (everything it
// keeps is per lane, nothing is shared across the group) says so with
// `static constexpr bool by_pairs = true;`: the mover then hands it the
// pairs the runs would form, each once over the bars its lanes share
// (PrimeMover::pairs), so only its one- and two-lane kernels exist. That
// halves the machine code of a batch form without changing a bit.
template <class D>
concept ByPairs = requires { requires D::by_pairs; };

// A driver whose one-lane kernel is the lane's one-series loop, which takes
// a lane's whole run in one call for less than a pair of lanes takes it in
// runs, says so with `static constexpr bool whole_lanes = true;`: where the
// lanes start at different bars (option sets of distinct periods), every
// run between two starts would set each pair's loop up again (its windows'
// decisions, its taps), a cost per distinct period; the mover then hands it
// each lane alone, over all its bars at once. Lanes that start together
// still go as the runs group them.
template <class D>
concept WholeLanes = requires { requires D::whole_lanes; };

// The widest lane group a kernel is handed. Asset lanes each read series of
// their own, so a group wider than four (one 256-bit register of doubles)
// only repeats a pass of four: groups of 8 and 16 assets go four lanes at a
// time, and no asset kernel for 8 or 16 lanes is compiled, which keeps the
// build and the extension smaller. Lanes of option sets read one series and
// share work across their group (a bar's true range, a series' extreme
// rows, one load of a bar for every lane), so they keep groups of up to 16.
template <class P>
inline constexpr std::size_t kWidest = kAssetLanes<P> ? 4 : 16;

// The kernels a mover of up to N lanes can call: every K from 1 up to N and
// the widest group, or 1 and 2 for a driver that goes by pairs.
template <class D, class S, class P, std::size_t N>
concept Driver = KernelFor<D, S, P, 1> && (N < 2 || KernelFor<D, S, P, 2>) &&
                 (ByPairs<D> || ((N < 4 || KernelFor<D, S, P, 4>) &&
                                 (N < 8 || kWidest<P> < 8 || KernelFor<D, S, P, 8>) &&
                                 (N < 16 || kWidest<P> < 16 || KernelFor<D, S, P, 16>)));

struct LaneShape {
  std::uint64_t length = 0;      // bars of every input series
  std::uint64_t lookback = 0;    // values every input window holds before the run
  std::uint64_t input_pos = 0;   // next bar to compute (less the lead, see Schedule::next)
  std::uint64_t output_pos = 0;  // next cell of line 0 to write
  std::uint64_t cells = 0;       // length of output line 0
  std::uint64_t start = 0;       // set when the last lane is added
};

// One lane's windows in one run: bars [in_lo, in_hi) of its inputs, cells
// [out_lo, out_hi) of line 0 (every other line is cut at the same cells).
struct Cut {
  std::size_t lane;  // in the order of adding
  std::uint64_t in_lo, in_hi, out_lo, out_hi;
};

class Schedule {
 public:
  explicit Schedule(std::size_t lanes);

  // The last lane added right-aligns all lanes and orders them by start.
  void add(const LaneShape& shape);

  // The cuts of the next run, active lanes in scheduling order, and the sizes
  // of the lane groups they form in that order; false at the end.
  bool next(std::vector<Cut>& cuts, std::vector<std::size_t>& group_sizes);

  std::size_t added() const { return items_.size(); }
  const LaneShape& shape(std::size_t lane) const { return items_[lane]; }
  // Lanes in scheduling order (stable by start), as indices in the order of adding.
  const std::vector<std::size_t>& order() const { return order_; }
  // Whether every lane starts at the same bar (the runs then cut none).
  bool one_start() const;
  // Lane i's windows over every run left, as the runs would cut them one
  // after another (before the first run).
  Cut whole(std::size_t i) const;
  // Lane i's windows over its next `len` bars, its positions moved past
  // them: the cut of each run it takes part in, or of several such runs at
  // once.
  Cut take(std::size_t i, std::uint64_t len);
  // How many lanes, the first in scheduling order, start before the last
  // start and go alone up to it in fewer kernel calls than the runs between
  // their starts would make (groups of at most `widest` lanes a call), where
  // the last start is at most kCatchUp bars after the first; else 0.
  static constexpr std::uint64_t kCatchUp = 64;
  std::size_t early(std::size_t widest) const;
  // The runs from `bar` on, every lane that starts before it taken up to it
  // (take) by the caller.
  void begin_at(std::uint64_t bar);
  // The bar after the last (every lane's series end there).
  std::uint64_t end() const { return max_len_; }
  std::uint64_t position() const { return position_; }

  // The largest power of two that fits into `remaining` and is at most `lanes`.
  static std::size_t group_size(std::size_t remaining, std::size_t lanes);

 private:
  void align();

  std::size_t lanes_;
  std::vector<LaneShape> items_;
  std::vector<std::size_t> order_;
  std::uint64_t position_ = 0;
  std::uint64_t max_len_ = 0;
};

// Indices 0 .. keys.size() − 1 ordered stably by their key.
std::vector<std::size_t> order_by(std::span<const std::uint64_t> keys);

// The typed shell over Schedule: it owns the lanes' windows and states and
// hands each lane group to the driver's kernel for its size.
template <class S, class P, std::size_t N>
  requires(N == 2 || N == 4 || N == 8 || N == 16)
class PrimeMover {
 public:
  using AssetType = Asset<S, P>;
  using TrailerType = Trailer<S, P, N>;
  using RunType = Run<S, P, N>;

  // `lanes` is how many lanes will be added (2, 4, 8 or 16, at most N): a
  // frame compiled once for N = 16 serves every lane count.
  explicit PrimeMover(std::size_t lanes = N) : lanes_(lanes), schedule_(lanes) {
    ORVIK_ASSERT(lanes >= 1 && lanes <= N, "lane count above the mover's capacity");
    assets_.reserve(lanes);
    cuts_.reserve(lanes);
    sizes_.reserve(lanes);
  }

  // Takes over one lane; the N-th aligns and orders them all.
  void add_asset(AssetType asset) {
    ORVIK_ASSERT(!asset.inputs.empty(), "asset without input series");
    ORVIK_ASSERT(asset.reference < asset.outputs.size(), "asset without its reference line");
    const std::size_t len = asset.inputs[0].size();
    for (const auto& series : asset.inputs)
      ORVIK_ASSERT(series.size() == len, "input series of one asset differ in length");
    schedule_.add({.length = len,
                   .lookback = asset.lookback,
                   .input_pos = asset.input_pos,
                   .output_pos = asset.output_pos,
                   .cells = asset.outputs[asset.reference].size()});
    assets_.push_back(std::move(asset));
    if (assets_.size() == lanes_) align();
  }

  // The lane groups of the next run (empty at the end); moves the clock and
  // every started lane's positions past the run.
  RunType next() {
    RunType run;
    if (assets_.empty() || !schedule_.next(cuts_, sizes_)) return run;
    std::size_t at = 0;
    for (const std::size_t k : sizes_) {
      TrailerType& group = run.push();
      group.lanes = k;
      for (std::size_t lane = 0; lane < k; ++lane) view(cuts_[at + lane], group, lane);
      at += k;
    }
    return run;
  }

  // Runs the batch to its end and returns the lane states in the caller's order.
  template <class D>
    requires Driver<D, S, P, N>
  std::vector<S> drive(const D& driver) && {
    if constexpr (WholeLanes<D>) {
      if (!assets_.empty() && !schedule_.one_start()) {
        TrailerType group;
        group.lanes = 1;
        for (const std::size_t i : schedule_.order()) {
          view(schedule_.whole(i), group, 0);
          call<1>(driver, group);
        }
        return std::move(*this).into_results();
      }
    }
    if constexpr (ByPairs<D>) {
      pairs(driver);
    } else {
      catch_up(driver);
      for (;;) {
        const RunType run = next();
        if (run.empty()) break;
        for (const TrailerType& group : run) dispatch(driver, group);
      }
    }
    return std::move(*this).into_results();
  }

  // The lane states, ordered by the assets' `index`.
  std::vector<S> into_results() && {
    std::array<std::uint64_t, N> keys{};
    for (std::size_t i = 0; i < assets_.size(); ++i) keys[i] = assets_[i].index;
    std::vector<S> states;
    states.reserve(assets_.size());
    for (std::size_t i : order_by(std::span(keys).first(assets_.size()))) states.push_back(std::move(assets_[i].state));
    assets_.clear();
    return states;
  }

  // The lanes in scheduling order (after the N-th add_asset, sorted by start).
  const std::vector<AssetType>& assets() const { return assets_; }
  std::uint64_t position() const { return schedule_.position(); }

  static constexpr std::size_t group_size(std::size_t remaining) { return std::bit_floor(std::min(remaining, N)); }

 private:
  // Puts the lanes in scheduling order once, so that every later step reads
  // them in place.
  void align() {
    std::vector<AssetType> ordered;
    ordered.reserve(N);
    for (std::size_t i : schedule_.order()) {
      ordered.push_back(std::move(assets_[i]));
      ordered.back().start = schedule_.shape(i).start;
      slot_[i] = ordered.size() - 1;
    }
    assets_ = std::move(ordered);
    std::size_t ins = 0, outs = 0;
    for (const AssetType& a : assets_) {
      ins += a.inputs.size();
      outs += a.outputs.size();
    }
    // Room for every lane's windows, reused by every run.
    in_windows_.assign(ins, InWindow{});
    out_windows_.assign(outs, OutWindow{});
    std::size_t in_at = 0, out_at = 0;
    for (std::size_t s = 0; s < assets_.size(); ++s) {
      in_first_[s] = in_at;
      out_first_[s] = out_at;
      in_at += assets_[s].inputs.size();
      out_at += assets_[s].outputs.size();
    }
  }

  // Views one lane over its cut as lane `lane` of `group`.
  void view(const Cut& c, TrailerType& group, std::size_t lane) {
    const std::size_t s = slot_[c.lane];
    AssetType& a = assets_[s];
    InWindow* in = in_windows_.data() + in_first_[s];
    for (std::size_t k = 0; k < a.inputs.size(); ++k) in[k] = a.inputs[k].subspan(c.in_lo, c.in_hi - c.in_lo);
    OutWindow* out = out_windows_.data() + out_first_[s];
    for (std::size_t k = 0; k < a.outputs.size(); ++k) {
      const std::uint64_t line = a.outputs[k].size();
      const std::uint64_t from = std::min(c.out_lo, line), to = std::min(c.out_hi, line);
      out[k] = a.outputs[k].subspan(from, to - from);
    }
    a.input_pos = c.in_hi;
    a.output_pos = c.out_hi;
    group.states[lane] = &a.state;
    group.inputs[lane] = InList(in, a.inputs.size());
    group.outputs[lane] = OutList(out, a.outputs.size());
    group.params[lane] = a.params;
  }

  // The runs pair lanes 2m and 2m + 1 of the scheduling order, and run the
  // first alone until the second starts: a driver by pairs takes each pair
  // once over its bars together, after its first lane alone over the bars
  // before. Lanes of distinct starts (option sets of distinct periods, a
  // bar apart) would otherwise set every pair's loop up again at every
  // start, where the separate calls set each lane's up once.
  template <class D>
  void pairs(const D& driver) {
    if (assets_.empty()) return;
    const std::vector<std::size_t>& order = schedule_.order();
    const std::uint64_t end = schedule_.end();
    TrailerType group;
    for (std::size_t at = 0; at < order.size(); at += 2) {
      const std::size_t first = order[at];
      const bool two = at + 1 < order.size();
      const std::uint64_t from = schedule_.shape(first).start;
      const std::uint64_t joined = two ? schedule_.shape(order[at + 1]).start : end;
      if (joined > from) {
        group.lanes = 1;
        view(schedule_.take(first, joined - from), group, 0);
        call<1>(driver, group);
      }
      if (two && end > joined) {
        group.lanes = 2;
        view(schedule_.take(first, end - joined), group, 0);
        view(schedule_.take(order[at + 1], end - joined), group, 1);
        call<2>(driver, group);
      }
    }
  }
  // Lanes that start a few bars apart (option sets of periods 7 .. 22)
  // would have a run each before the last starts, every run calling the
  // kernel once per group of its lanes: where fewer calls take them, each
  // such lane goes alone up to the last start, and the runs begin there
  // (Schedule::early).
  template <class D>
  void catch_up(const D& driver) {
    if (assets_.empty()) return;
    const std::size_t early = schedule_.early(std::min(N, kWidest<P>));
    if (early == 0) return;
    const std::vector<std::size_t>& order = schedule_.order();
    const std::uint64_t last = schedule_.shape(order.back()).start;
    TrailerType group;
    group.lanes = 1;
    for (std::size_t at = 0; at < early; ++at) {
      const std::size_t i = order[at];
      view(schedule_.take(i, last - schedule_.shape(i).start), group, 0);
      call<1>(driver, group);
    }
    schedule_.begin_at(last);
  }
  template <std::size_t K, class D>
  static void call(const D& driver, const TrailerType& g, std::size_t first = 0) {
    driver.template next_run<K>(LaneInputs<K>(g.inputs.data() + first, K), LaneOutputs<K>(g.outputs.data() + first, K),
                                LaneStates<S, K>(g.states.data() + first, K),
                                LaneParams<P, K>(g.params.data() + first, K));
  }

  template <class D>
  static void dispatch(const D& driver, const TrailerType& g) {
    // Groups wider than the widest kernel go that many lanes at a time.
    constexpr std::size_t W = std::min(N, kWidest<P>);
    if (g.lanes > W && g.lanes <= N) {
      for (std::size_t first = 0; first < g.lanes; first += W) call<W>(driver, g, first);
      return;
    }
    switch (g.lanes) {
      case 1: return call<1>(driver, g);
      case 2: return call<2>(driver, g);
      case 4:
        if constexpr (W >= 4) return call<4>(driver, g);
        break;
      case 8:
        if constexpr (W >= 8) return call<8>(driver, g);
        break;
      case 16:
        if constexpr (W >= 16) return call<16>(driver, g);
        break;
      default:
        break;
    }
    ORVIK_ASSERT(false, "lane group of an impossible size");
  }

  std::size_t lanes_;
  Schedule schedule_;
  std::vector<AssetType> assets_;
  std::vector<Cut> cuts_;
  std::vector<std::size_t> sizes_;
  std::vector<InWindow> in_windows_;
  std::vector<OutWindow> out_windows_;
  std::array<std::size_t, N> slot_{};  // lane in the order of adding -> place in assets_
  std::array<std::size_t, N> in_first_{};
  std::array<std::size_t, N> out_first_{};
};

// A lane state of one double, gathered into lane vectors for a run and
// scattered back at its end.
template <std::size_t K>
Lanes<K> gather(LaneStates<double, K> states) {
  Lanes<K> v = Lanes<K>::zero();  // K = 1 leaves a pair's second lane unused: keep it a plain zero
  for (std::size_t j = 0; j < K; ++j) v.set(j, *states[j]);
  return v;
}

template <std::size_t K>
void scatter(const Lanes<K>& v, LaneStates<double, K> states) {
  for (std::size_t j = 0; j < K; ++j) *states[j] = v[j];
}

}  // namespace orvik::indicators::simd_indicators::road_train
