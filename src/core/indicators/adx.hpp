#pragma once
// Wilder's average directional index: DX smoothed by (p − 1)/p over the
// directional indicator's running state. `Sums::step` is the one per-bar step
// over doubles and lanes; adxr embeds `State` and advances it with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "indicator_types.hpp"
#include "indicators/di.hpp"
#include "indicators/dx.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::adx {

using Multipliers = di::Multipliers;

// One bar's values: the new average, the bar's DX, the average true range
// (m1 × the smoothed sum, for output only) and the true range.
template <class T>
struct Bar {
  T adx, dx, atr, tr;
};

template <class T>
struct Sums {
  di::Sums<T> dx;
  T adx;

  // One bar: the directional step, then adx = fma(adx, t, m1 × DX) with the
  // product rounded first. Inlined: a lane pass that calls it passes the
  // pair's sums through memory every bar.
  [[gnu::always_inline]] Bar<T> step(const T& high, const T& low, const T& close, const T& t, const T& m1) {
    return average(dx.step(high, low, close, t), t, m1);
  }

  // The same from the bar's true range and kept moves (di::Sums::smooth).
  [[gnu::always_inline]] Bar<T> smooth(const T& tr, const T& up, const T& down, const T& t, const T& m1) {
    dx.smooth(tr, up, down, t);
    return average(tr, t, m1);
  }

  // The bar's DX from the updated sums, smoothed into the average.
  [[gnu::always_inline]] Bar<T> average(const T& tr, const T& t, const T& m1) {
    using numeric::fma;
    const T x = dx::index(dx);
    adx = fma(adx, t, m1 * x);
    return {adx, x, m1 * dx.atr, tr};
  }
};

// n bars of a run, the bar before the first being the previous bar of `s`:
// emit(i, bar i's values) for each in order.
template <class Emit>
[[gnu::always_inline]] inline void smooth_run(Sums<double>& s, const double* high, const double* low,
                                              const double* close, std::size_t n, double t, double m1, Emit&& emit) {
#ifdef __FMA__
  di::smooth_run(s.dx, high, low, close, n, t, [&](std::size_t i, double tr) { emit(i, s.average(tr, t, m1)); });
#else
  // Without the fused instruction each of a bar's four smoothings calls the
  // C library, and the moves taken ahead then cost more than they save: bar
  // by bar, with the same values.
  for (std::size_t i = 0; i < n; ++i) emit(i, s.step(high[i], low[i], close[i], t, m1));
#endif
}

struct State {
  di::State dx_state;
  double adx = 0.0;

  // The warm-up over bars 0 .. 2p − 2: the directional seed over bars
  // 0 .. p − 1, then p − 1 smoothed bars; adx is the mean of the DX values of
  // bars p − 1 .. 2p − 2. Each of dx_out, atr_out (n − p cells from bar p)
  // and tr_out (n − 1 cells from bar 1) takes its warm-up cells unless it is
  // empty. Needs 1 <= p and 2p bars.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, std::uint64_t p, std::span<double> dx_out,
                          std::span<double> atr_out, std::span<double> tr_out);

  Sums<double> sums() const { return {dx_state.sums(), adx}; }
  void store(const Sums<double>& s) {
    dx_state.store(s.dx);
    adx = s.adx;
  }

  ORVIK_JSON_RECORD(State, dx_state, adx)
};

// Steps over the bars: adx_out[i], and dx_out[i], atr_out[i], tr_out[i]
// unless empty, take bar i's values (every series at least as long as adx_out).
void cycle_adx(const indicator_types::Inputs<3>& bars, std::span<double> adx_out, std::span<double> dx_out,
               std::span<double> atr_out, std::span<double> tr_out, State& state, const Multipliers& m);

struct IndicatorState {
  State state;
  Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes by nothing, and any
  // pair of factors is a valid (if unusual) smoothing.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// Inputs high, low, close; options [period]; flag 0 selects `dx`, flag 1
// `atr`, flag 2 `tr`. Outputs [adx: n − 2p + 1 values; dx, atr: n − p or
// empty; tr: n − 1 or empty]. A period below 1 or NaN is InvalidOptions,
// fewer than 2p highs (2p saturating) NotEnoughData, unequal series
// InvalidInputs.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// 2p, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 2 * period; }

}  // namespace orvik::indicators::adx
