#pragma once
// The batch engine's lane scheduler. N work items of one indicator (assets
// over one option set, or option sets over one asset) are right-aligned so
// that all their series end together, and the items that have started are
// advanced run by run in lane groups of K = 16, 8, 4, 2, 1 lanes (K <= N).
// A run never crosses the start of a pending item, so every group shares
// one run length. The scheduler reads no series value: it only cuts windows.
#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::road_train {

// The per-lane parameter type of the multi-asset form, whose shared options
// travel in the driver value instead.
struct NoParams {};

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

// One lane's work. The frame fills everything but `start`; the scheduler
// owns the record from add_asset on.
template <class S, class P = NoParams>
struct Asset {
  std::vector<InWindow> inputs;    // all of one length L; the first decides it
  std::vector<OutWindow> outputs;  // line 0 is the reference line; unselected lines empty
  S state;
  std::uint64_t index = 0;       // place in the caller's list
  std::uint64_t start = 0;       // set by the scheduler
  std::uint64_t lookback = 0;    // values every input window holds before the run
  std::uint64_t input_pos = 0;   // next bar to compute (less the lead d, see next())
  std::uint64_t output_pos = 0;  // next output cell to write
  const P* params = nullptr;     // multi-option form only
};

// One lane group of one run. The window lists it views live in the
// scheduler and stay valid until the scheduler's next call to next().
template <class S, class P, std::size_t N>
struct Trailer {
  std::array<S*, N> states{};
  std::array<InList, N> inputs{};
  std::array<OutList, N> outputs{};
  std::array<const P*, N> params{};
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
  std::array<Trailer<S, P, N>, capacity> groups_{};
  std::size_t count_ = 0;
};

// A driver advances K lanes over one run: next_run<K>(inputs, outputs, states, params).
template <class D, class S, class P, std::size_t K>
concept KernelFor = requires(const D& d, LaneInputs<K> in, LaneOutputs<K> out, LaneStates<S, K> st,
                             LaneParams<P, K> pa) { d.template next_run<K>(in, out, st, pa); };

// The kernels a mover of N lanes can call: every K from 1 up to N.
template <class D, class S, class P, std::size_t N>
concept Driver = KernelFor<D, S, P, 1> && (N < 2 || KernelFor<D, S, P, 2>) &&
                 (N < 4 || KernelFor<D, S, P, 4>) && (N < 8 || KernelFor<D, S, P, 8>) &&
                 (N < 16 || KernelFor<D, S, P, 16>);

template <class S, class P, std::size_t N>
  requires(N == 2 || N == 4 || N == 8 || N == 16)
class PrimeMover {
 public:
  using AssetType = Asset<S, P>;
  using TrailerType = Trailer<S, P, N>;
  using RunType = Run<S, P, N>;

  PrimeMover() {
    assets_.reserve(N);
    active_.reserve(N);
  }

  // Takes over one lane; the N-th aligns and orders them all.
  void add_asset(AssetType asset) {
    ORVIK_ASSERT(assets_.size() < N, "more assets than lanes");
    ORVIK_ASSERT(!asset.inputs.empty(), "asset without input series");
    ORVIK_ASSERT(!asset.outputs.empty(), "asset without output lines");
    const std::size_t len = asset.inputs[0].size();
    for (const auto& series : asset.inputs)
      ORVIK_ASSERT(series.size() == len, "input series of one asset differ in length");
    ORVIK_ASSERT(asset.input_pos <= len, "asset starts past the end of its series");
    assets_.push_back(std::move(asset));
    if (assets_.size() == N) align();
  }

  // The lane groups of the next run (empty at the end); moves the clock and
  // every started lane's positions past the run.
  RunType next() {
    RunType run;
    active_.clear();
    if (assets_.empty()) return run;
    ORVIK_ASSERT(assets_.size() == N, "scheduler run before all lanes were added");

    std::uint64_t max_len = 0;
    bool pending = false;
    std::uint64_t next_start = 0;
    for (std::size_t i = 0; i < assets_.size(); ++i) {
      const AssetType& a = assets_[i];
      max_len = std::max<std::uint64_t>(max_len, a.inputs[0].size());
      if (a.start <= position_) {
        active_.push_back(i);
      } else if (!pending || a.start < next_start) {
        pending = true;
        next_start = a.start;
      }
    }
    if (active_.empty()) return run;
    const std::uint64_t len = pending ? next_start - position_ : (max_len > position_ ? max_len - position_ : 0);
    if (len == 0) return run;

    std::size_t at = 0;
    while (at < active_.size()) {
      const std::size_t k = group_size(active_.size() - at);
      TrailerType& group = run.push();
      group.lanes = k;
      for (std::size_t lane = 0; lane < k; ++lane) cut(active_[at + lane], len, group, lane);
      at += k;
    }
    position_ += len;
    return run;
  }

  // Runs the batch to its end and returns the lane states in the caller's order.
  template <class D>
    requires Driver<D, S, P, N>
  std::vector<S> drive(const D& driver) && {
    for (;;) {
      const RunType run = next();
      if (run.empty()) break;
      for (const TrailerType& group : run) dispatch(driver, group);
    }
    return std::move(*this).into_results();
  }

  // The lane states, ordered by the assets' `index`.
  std::vector<S> into_results() && {
    std::vector<std::size_t> order(assets_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return assets_[a].index < assets_[b].index; });
    std::vector<S> states;
    states.reserve(order.size());
    for (std::size_t i : order) states.push_back(std::move(assets_[i].state));
    assets_.clear();
    active_.clear();
    in_windows_.clear();
    out_windows_.clear();
    return states;
  }

  // The lanes in scheduling order (after the N-th add_asset, sorted by start).
  const std::vector<AssetType>& assets() const { return assets_; }
  std::uint64_t position() const { return position_; }

  // The largest power of two that fits into `remaining` and is at most N.
  static constexpr std::size_t group_size(std::size_t remaining) {
    return std::bit_floor(std::min(remaining, N));
  }

 private:
  void align() {
    std::uint64_t max_len = 0;
    for (const AssetType& a : assets_) max_len = std::max<std::uint64_t>(max_len, a.inputs[0].size());
    for (AssetType& a : assets_) a.start = max_len - a.inputs[0].size() + a.input_pos;
    // Stable, so equal starts keep the caller's order, which is the order of adding.
    std::stable_sort(assets_.begin(), assets_.end(),
                     [](const AssetType& a, const AssetType& b) { return a.start < b.start; });
    position_ = assets_.front().start;

    // Room for every lane's windows, reused by every run.
    std::size_t ins = 0, outs = 0;
    for (const AssetType& a : assets_) {
      ins += a.inputs.size();
      outs += a.outputs.size();
    }
    in_windows_.assign(ins, InWindow{});
    out_windows_.assign(outs, OutWindow{});
    std::size_t in_at = 0, out_at = 0;
    for (std::size_t i = 0; i < assets_.size(); ++i) {
      in_first_[i] = in_at;
      out_first_[i] = out_at;
      in_at += assets_[i].inputs.size();
      out_at += assets_[i].outputs.size();
    }
  }

  // Views asset i over the next `len` bars as lane `lane` of `group`.
  //
  // An asset whose lookback exceeds its input_pos by d runs d values ahead of
  // the time line from its first window on; in the last run the limit at L
  // cuts its input window by d, and the limit at the end of output line 0
  // (which the frame made d cells shorter) cuts its output windows by d, so
  // a kernel counting its steps from the input window writes what it gets.
  void cut(std::size_t i, std::uint64_t len, TrailerType& group, std::size_t lane) {
    AssetType& a = assets_[i];
    const std::uint64_t size = a.inputs[0].size();
    std::uint64_t lo = a.input_pos >= a.lookback ? a.input_pos - a.lookback : 0;
    std::uint64_t hi = sat_add(sat_add(lo, a.lookback), len);
    lo = std::min(lo, size);
    hi = std::min(hi, size);
    InWindow* in = in_windows_.data() + in_first_[i];
    for (std::size_t s = 0; s < a.inputs.size(); ++s) in[s] = a.inputs[s].subspan(lo, hi - lo);
    a.input_pos = hi;

    const std::uint64_t cells = a.outputs[0].size();
    const std::uint64_t o_lo = std::min(a.output_pos, cells);
    const std::uint64_t o_hi = std::min(sat_add(o_lo, len), cells);
    OutWindow* out = out_windows_.data() + out_first_[i];
    for (std::size_t k = 0; k < a.outputs.size(); ++k) {
      const std::uint64_t line = a.outputs[k].size();
      const std::uint64_t from = std::min(o_lo, line), to = std::min(o_hi, line);
      out[k] = a.outputs[k].subspan(from, to - from);
    }
    a.output_pos = o_hi;

    group.states[lane] = &a.state;
    group.inputs[lane] = InList(in, a.inputs.size());
    group.outputs[lane] = OutList(out, a.outputs.size());
    group.params[lane] = a.params;
  }

  static constexpr std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t r = a + b;
    return r < a ? ~std::uint64_t{0} : r;
  }

  template <std::size_t K, class D>
  static void call(const D& driver, const TrailerType& g) {
    driver.template next_run<K>(LaneInputs<K>(g.inputs.data(), K), LaneOutputs<K>(g.outputs.data(), K),
                                LaneStates<S, K>(g.states.data(), K), LaneParams<P, K>(g.params.data(), K));
  }

  template <class D>
  static void dispatch(const D& driver, const TrailerType& g) {
    switch (g.lanes) {
      case 1: return call<1>(driver, g);
      case 2: return call<2>(driver, g);
      case 4:
        if constexpr (N >= 4) return call<4>(driver, g);
        break;
      case 8:
        if constexpr (N >= 8) return call<8>(driver, g);
        break;
      case 16:
        if constexpr (N >= 16) return call<16>(driver, g);
        break;
      default:
        break;
    }
    ORVIK_ASSERT(false, "lane group of an impossible size");
  }

  std::vector<AssetType> assets_;
  std::vector<std::uint64_t> active_;
  std::uint64_t position_ = 0;
  std::vector<InWindow> in_windows_;
  std::vector<OutWindow> out_windows_;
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
