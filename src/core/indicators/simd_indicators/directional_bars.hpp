#pragma once
// What the lanes of atr, natr, di, dx, adx and adxr share over option sets:
// every lane stands at the same bar of one series, so a bar's true range and
// kept directional moves are the same in every lane. They are taken once for
// the group, a block of bars at a time, by the one-series functions
// (tr::true_range, dm::movement), and each lane only smooths them in: the
// bits its own step would have computed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/di.hpp"
#include "indicators/dm.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/tr.hpp"

namespace orvik::indicators::simd_indicators::directional_bars {

// The bar before the run (every lane's), or the run's last bar.
struct Previous {
  double high, low, close;
};

// The true range (and, with moves, the kept moves) of each bar of a stretch
// of [high, low, close] series. Its rows are held as output lines are: a
// whole run's rows (adxr over option sets) are lines of the series' length,
// which as plain vectors would be zeroed and, freed with the call, faulted
// in afresh by the next.
class Bars {
 public:
  explicit Bars(std::size_t capacity, bool moves) : tr_(capacity), up_(moves ? capacity : 0), down_(up_.size()) {}

  // Bars from .. from + len − 1 (len at most the capacity), after the bar
  // `prev`; returns the last of them.
  Previous fill(road_train::InList in, std::size_t from, std::size_t len, const Previous& prev) {
    if (len == 0) return prev;
    const double* h = in[0].data() + from;
    const double* l = in[1].data() + from;
    const double* c = in[2].data() + from;
    // Bar 0 follows `prev`, bar t the series' bar t − 1: the one-series
    // bodies' rows, four bars at a time.
    tr::true_ranges(h, l, c, prev.close, len, tr_.data());
    if (!up_.empty()) {
      dm::Sums<double> moved{0.0, 0.0, prev.high, prev.low};
      dm::moves_of(moved, h, l, len, up_.data(), down_.data());
    }
    return {h[len - 1], l[len - 1], c[len - 1]};
  }

  const double* tr() const { return tr_.data(); }
  const double* up() const { return up_.data(); }
  const double* down() const { return down_.data(); }

 private:
  indicator_types::Line tr_, up_, down_;
};

// A lane group's run in blocks: each block's bars are filled, then
// walk(bars, lines, from, len) advances the lanes over them, `lines` at the
// block's first cell. A block's shared values stay in cache while every
// pair of lanes reads them. Returns the run's last bar.
template <std::size_t K, std::size_t L, class Walk>
Previous in_blocks(road_train::InList in, Previous prev, lane_walk::LineList<K, L> lines, std::size_t run, bool moves,
                   Walk&& walk) {
  constexpr std::size_t kBlock = 2048;
  Bars bars(std::min(run, kBlock), moves);
  for (std::size_t from = 0; from < run; from += kBlock) {
    const std::size_t len = std::min(kBlock, run - from);
    prev = bars.fill(in, from, len, prev);
    walk(bars, lines, from, len);
    for (auto& lane : lines)
      for (double*& cell : lane)
        if (cell != nullptr) cell += len;
  }
  return prev;
}

// The same N series in every lane's taps.
template <std::size_t K, std::size_t N>
lane_walk::TapList<K, N> shared_taps(std::span<const double* const, N> each) {
  lane_walk::TapList<K, N> t;
  for (auto& lane : t) std::copy(each.begin(), each.end(), lane.begin());
  return t;
}

// Walks a group of directional lanes (records holding a di::Sums, which
// `sums` returns) over option sets: each bar's [tr, up, down] taken once for
// the group, then step(lane, those) as the lane walk's step. Every lane's
// previous bar moves on to the run's last.
template <std::size_t K, template <class> class R, std::size_t L, class SumsOf, class Step>
void walk_moves(road_train::InList in, const lane_walk::LineList<K, L>& lines, std::size_t run,
                road_train::LaneStates<R<double>, K> states, SumsOf&& sums, Step&& step) {
  const indicators::di::Sums<double>& first = sums(*states[0]);
  Previous last{first.dm.prev_high, first.dm.prev_low, first.prev_close};
  fma_chain::flattened([&] {
    const auto block = [&](const Bars& bars, const auto& out, std::size_t, std::size_t len) {
      const std::array<const double*, 3> each{bars.tr(), bars.up(), bars.down()};
      lane_walk::walk<K, R>(shared_taps<K, 3>(each), out, states, len, step);
    };
    last = in_blocks<K>(in, last, lines, run, true, block);
  });
  for (R<double>* lane : states) {
    indicators::di::Sums<double>& s = sums(*lane);
    s.dm.prev_high = last.high;
    s.dm.prev_low = last.low;
    s.prev_close = last.close;
  }
}

}  // namespace orvik::indicators::simd_indicators::directional_bars
