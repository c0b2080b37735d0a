#pragma once
// Wilder's directional movement: the bar's upward and downward movements,
// one or both cleared by Wilder's rule, carried in two running sums smoothed
// by (p − 1)/p. `State` is the running state that the directional indicator,
// dx and adx embed; `movement` and `step` are written once over doubles and
// lanes, so every path clears and rounds the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/wilders.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::dm {

// Up = h − prev_high, down = prev_low − l; a negative move becomes 0, and
// the smaller of two moves is cleared (equal moves are both kept). Every
// test is an ordinary comparison, so a NaN move stays NaN and clears nothing.
template <class T>
inline void movement(T& up, T& down) {
  // Which move is kept flips from bar to bar at random: blends, not branches.
  using numeric::blend;
  const T zero = numeric::splat<T>(0.0);
  const auto up_negative = up < zero;
  up = blend(up_negative, zero, up);
  down = blend((!up_negative) & (up > down), zero, down);
  const auto down_negative = down < zero;
  down = blend(down_negative, zero, down);
  up = blend((!down_negative) & (down > up), zero, up);
}

// The running sums and the previous bar, in one number type.
template <class T>
struct Sums {
  T dmup, dmdown, prev_high, prev_low;

  // The bar's kept moves; the bar becomes the previous one.
  std::pair<T, T> moves(const T& high, const T& low) {
    T up = high - prev_high;
    T down = prev_low - low;
    movement(up, down);
    prev_high = high;
    prev_low = low;
    return {up, down};
  }

  // A bar's kept moves smoothed in with fma(sum, t, move).
  void smooth(const T& up, const T& down, const T& t) {
    using numeric::fma;
    dmup = fma(dmup, t, up);
    dmdown = fma(dmdown, t, down);
  }

  // One bar: its moves, then smoothed in.
  void step(const T& high, const T& low, const T& t) {
    const auto [up, down] = moves(high, low);
    smooth(up, down, t);
  }
};

// The kept moves of `m` bars into up and down, the bar before the first being
// the previous bar of `s`, which then holds the last one. A bar's moves depend
// on it and the bar before it alone, so they go four bars at a time, and only
// the smoothing runs bar after bar; the moves round as the bar-by-bar step's.
inline void moves_of(Sums<double>& s, const double* high, const double* low, std::size_t m, double* up,
                     double* down) {
  using Four = numeric::Lanes<4>;
  if (m == 0) return;
  std::tie(up[0], down[0]) = s.moves(high[0], low[0]);
  std::size_t j = 1;
  for (; j + Four::size <= m; j += Four::size) {
    Four u = Four::load(high + j) - Four::load(high + j - 1);
    Four d = Four::load(low + j - 1) - Four::load(low + j);
    movement(u, d);
    u.store(up + j);
    d.store(down + j);
  }
  for (; j < m; ++j) {
    double u = high[j] - high[j - 1], d = low[j - 1] - low[j];
    movement(u, d);
    up[j] = u;
    down[j] = d;
  }
  s.prev_high = high[m - 1];
  s.prev_low = low[m - 1];
}

// Bars taken at a time by the bodies that compute moves ahead of their sums.
inline constexpr std::size_t kMoveBlock = 64;

struct State {
  double dmup = 0.0;       // smoothed sum of upward movements
  double dmdown = 0.0;     // smoothed sum of downward movements
  double prev_high = 0.0;  // high of the last bar consumed
  double prev_low = 0.0;   // low of the last bar consumed

  // Bar 0 as the previous bar, then the plain sums of the moves of bars
  // 1 .. min(p, n) − 1. Needs at least one high and one low.
  static State init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p);

  Sums<double> sums() const { return {dmup, dmdown, prev_high, prev_low}; }
  void store(const Sums<double>& s) { *this = {s.dmup, s.dmdown, s.prev_high, s.prev_low}; }

  ORVIK_JSON_RECORD(State, dmup, dmdown, prev_high, prev_low)
};

// Runs the step over the bars (both series at least as long as the outputs).
void cycle(std::span<const double> high, std::span<const double> low, std::span<double> plus_dm,
           std::span<double> minus_dm, State& s, double t);

struct IndicatorState {
  State state;
  double multiplier = 0.0;  // t = (p − 1)/p

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, state, multiplier)
};

constexpr std::size_t kInputs = 2;
constexpr std::size_t kOptions = 1;

// Inputs high, low; options [period]; no optional outputs. Outputs
// [plus_dm, minus_dm], n − p values each.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// t = (p − 1)/p, both counts converted to doubles and divided once.
inline double multiplier(std::uint64_t p) { return wilders::multipliers(p).first; }

// p + 1; a saturated period answers the largest count rather than wrap to 0.
constexpr std::uint64_t min_data(std::uint64_t period) { return common::sat_add(period, 1); }

}  // namespace orvik::indicators::dm
