#pragma once
// What the lanes of atr, natr, di, dx, adx and adxr share over option sets:
// every lane stands at the same bar of one series, so a bar's true range and
// kept directional moves are the same in every lane. They are taken once per
// run for the group, by the one-series functions (tr::true_range,
// dm::movement), and each lane only smooths them in: the bits its own step
// would have computed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "indicators/di.hpp"
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/tr.hpp"

namespace orvik::indicators::simd_indicators::directional_bars {

// The bar before the run (every lane's), or the run's last bar.
struct Previous {
  double high, low, close;
};

// The true range (and, with moves, the kept moves) of each bar of a run of
// [high, low, close] series, after the bar `prev`.
class Bars {
 public:
  Bars(road_train::InList in, std::size_t run, const Previous& prev, bool moves)
      : tr_(run), up_(moves ? run : 0), down_(moves ? run : 0), last_(prev) {
    if (run == 0) return;
    const double* h = in[0].data();
    const double* l = in[1].data();
    const double* c = in[2].data();
    // Bar 0 follows `prev`, bar t the series' bar t − 1: no value carried
    // from bar to bar, so the loops vectorise.
    tr_[0] = tr::true_range(h[0], l[0], prev.close);
    for (std::size_t t = 1; t < run; ++t) tr_[t] = tr::true_range(h[t], l[t], c[t - 1]);
    if (moves) {
      double up = h[0] - prev.high, down = prev.low - l[0];
      dm::movement(up, down);
      up_[0] = up;
      down_[0] = down;
      for (std::size_t t = 1; t < run; ++t) {
        double u = h[t] - h[t - 1], d = l[t - 1] - l[t];
        dm::movement(u, d);
        up_[t] = u;
        down_[t] = d;
      }
    }
    last_ = {h[run - 1], l[run - 1], c[run - 1]};
  }

  const double* tr() const { return tr_.data(); }
  const double* up() const { return up_.data(); }
  const double* down() const { return down_.data(); }
  // The previous bar of every lane after the run.
  const Previous& last() const { return last_; }

 private:
  std::vector<double> tr_, up_, down_;
  Previous last_;
};

// A directional lane's previous bar after the run.
template <class T>
void move_on(indicators::di::Sums<T>& s, const Previous& last) {
  s.dm.prev_high = last.high;
  s.dm.prev_low = last.low;
  s.prev_close = last.close;
}

// The same N series in every lane's taps.
template <std::size_t K, std::size_t N>
lane_walk::TapList<K, N> shared_taps(std::span<const double* const, N> each) {
  lane_walk::TapList<K, N> t;
  for (auto& lane : t) std::copy(each.begin(), each.end(), lane.begin());
  return t;
}

}  // namespace orvik::indicators::simd_indicators::directional_bars
