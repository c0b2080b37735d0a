#pragma once
// Wilder's directional indicators +DI and −DI: the smoothed directional
// movement sums over the smoothed true-range sum, all three carried by
// (p − 1)/p. `State` is the running state that dx advances with another last
// step and that adx embeds; `Sums::step` is the one per-bar step over
// doubles and lanes, and `calculate`/`advance` the one-series and streaming
// bodies that di and dx share.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "indicators/dm.hpp"
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"
#include "indicators/tr.hpp"
#include "indicators/wilders.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::di {

// (t, m1): t = (p − 1)/p carries every sum, m1 = 1 − t (by subtraction, not
// 1/p) turns the true-range sum into the optional average.
using Multipliers = wilders::Multipliers;

// The running sums and the previous bar, in one number type.
template <class T>
struct Sums {
  dm::Sums<T> dm;
  T atr, prev_close;  // smoothed true-range sum (not an average); previous close

  // A bar's true range and kept moves smoothed in by fma(sum, t, x). Over
  // option sets these depend on the bars alone, so lanes on one series take
  // them once for all.
  void smooth(const T& tr, const T& up, const T& down, const T& t) {
    using numeric::fma;
    atr = fma(atr, t, tr);
    dm.smooth(up, down, t);
  }

  // One bar; returns its true range.
  T step(const T& high, const T& low, const T& close, const T& t) {
    const T tr = tr::true_range(high, low, prev_close);
    const auto [up, down] = dm.moves(high, low);
    smooth(tr, up, down, t);
    prev_close = close;
    return tr;
  }
};

// The true ranges and kept moves of `m` bars into tr, up and down, the bar
// before the first being the previous bar of `s`, which then holds the last
// one. None depends on a sum, so they go four bars at a time
// (tr::true_ranges, dm::moves_of) and only the smoothing runs bar after bar.
inline void bars_of(Sums<double>& s, const double* high, const double* low, const double* close, std::size_t m,
                    double* tr, double* up, double* down) {
  if (m == 0) return;
  tr::true_ranges(high, low, close, s.prev_close, m, tr);
  dm::moves_of(s.dm, high, low, m, up, down);
  s.prev_close = close[m - 1];
}

// n bars of a run smoothed into `s`, the bar before the first being its
// previous bar: each(i, tr) after bar i, with bar i's true range. The true
// ranges and moves go 64 bars at a time ahead of the sums (bars_of).
template <class Each>
[[gnu::always_inline]] inline void smooth_run(Sums<double>& s, const double* high, const double* low,
                                              const double* close, std::size_t n, double t, Each&& each) {
  double tr[dm::kMoveBlock], up[dm::kMoveBlock], down[dm::kMoveBlock];
  for (std::size_t i = 0; i < n; i += dm::kMoveBlock) {
    const std::size_t m = std::min(dm::kMoveBlock, n - i);
    bars_of(s, high + i, low + i, close + i, m, tr, up, down);
    for (std::size_t j = 0; j < m; ++j) {
      s.smooth(tr[j], up[j], down[j], t);
      each(i + j, tr[j]);
    }
  }
}

// +DI and −DI from the sums: (100 / atr) × sum. A true-range sum of 0 (no
// bar has moved: 0 × inf) gives 0; a NaN sum (a NaN high or low went in)
// NaN. A kept move never exceeds its bar's true range, so neither index
// exceeds 100 but by rounding: where the sums are equal, (100 / atr) × atr
// is 100.00000000000001 for one sum in twenty; such a value is 100. No
// floor: a negative sum, which only a saved state can hold, passes as it is.
template <class T>
inline std::array<T, 2> indices(const Sums<T>& s) {
  const T q = numeric::splat<T>(100.0) / s.atr;
  const T plus = q * s.dm.dmup, minus = q * s.dm.dmdown;
  using missing_bars::within;
  using numeric::cleared;
  constexpr double kNoFloor = -std::numeric_limits<double>::infinity();
  const auto still = s.atr == numeric::splat<T>(0.0);
  return {cleared(within(plus, kNoFloor, 100.0), still), cleared(within(minus, kNoFloor, 100.0), still)};
}

struct State {
  dm::State di_state;
  atr::State atr_state;

  // The true-range sum of bars 0 .. p − 1 (bar 0 its bare range) with the
  // true ranges of bars 1 .. p − 1 written to tr_out unless it is empty, and
  // the directional movement seed. Needs 1 <= p and p + 1 bars.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, std::uint64_t p, std::span<double> tr_out);

  Sums<double> sums() const { return {di_state.sums(), atr_state.atr, atr_state.prev_close}; }
  void store(const Sums<double>& s) {
    di_state.store(s.dm);
    atr_state = {s.atr, s.prev_close};
  }

  ORVIK_JSON_RECORD(State, di_state, atr_state)
};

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

// Inputs high, low, close; options [period]; flag 0 selects `atr`, flag 1
// `tr`. Outputs [plus_di, minus_di: n − p values; atr: n − p or empty; tr:
// n − 1 or empty].
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, saturating like dm's.
using dm::min_data;

// ---- the bodies di and dx share; `Last` maps the sums after a bar to the
// L main outputs of that bar --------------------------------------------------

// Steps over the bars: main[k][i], and atr_out[i] and tr_out[i] unless empty,
// take bar i's values (every series at least as long as main[0]).
template <std::size_t L, class Last>
void cycle(const indicator_types::Inputs<3>& bars, const std::array<std::span<double>, L>& main,
           std::span<double> atr_out, std::span<double> tr_out, State& state, const Multipliers& m, Last last) {
  const auto& [high, low, close] = bars;
  Sums<double> s = state.sums();
  const auto [t, m1] = m;
  smooth_run(s, high.data(), low.data(), close.data(), main[0].size(), t, [&](std::size_t i, double tr) {
    const std::array<double, L> v = last(s);
    for (std::size_t k = 0; k < L; ++k) main[k][i] = v[k];
    if (!atr_out.empty()) atr_out[i] = m1 * s.atr;
    if (!tr_out.empty()) tr_out[i] = tr;
  });
  state.store(s);
}

// The one-series calculation: a period below 1 or NaN (which would count as
// 0, leaving no bar p − 1 to seed from) is InvalidOptions, fewer than p + 1
// highs NotEnoughData, unequal series InvalidInputs. Outputs: the L main
// lines, atr, tr.
template <class IS, std::size_t L, class Last>
types::Result<indicator_types::Calculation<IS>> calculate(const indicator_types::Inputs<3>& inputs, double period,
                                                          indicator_types::OptionalOutputs flags, Last last) {
  const auto checked = atr::checked_period(inputs, period);
  if (!checked) return types::fail(checked.error());
  const std::uint64_t p = *checked;
  const std::size_t n = inputs[0].size();

  indicator_types::Calculation<IS> result;
  result.outputs.resize(L + 2);
  std::array<std::span<double>, L> main;
  for (std::size_t k = 0; k < L; ++k) main[k] = (result.outputs[k].resize(n - p), result.outputs[k]);
  indicator_types::Line& atr_out = result.outputs[L];
  indicator_types::Line& tr_out = result.outputs[L + 1];
  if (indicator_types::selected(flags, 0)) atr_out.resize(n - p);
  if (indicator_types::selected(flags, 1)) tr_out.resize(n - 1);

  State s = State::init_state(inputs[0], inputs[1], inputs[2], p, tr_out);
  const Multipliers m = wilders::multipliers(p);
  const std::span<double> tr_rest = tr_out.empty() ? std::span<double>() : std::span<double>(tr_out).subspan(p - 1);
  cycle<L>(tr::from_bar(inputs, p), main, atr_out, tr_rest, s, m, last);
  result.state = {s, m};
  return result;
}

// The streaming step over new bars; the state is untouched on an error.
template <std::size_t L, class Last>
types::Result<indicator_types::Outputs> advance(State& state, const Multipliers& m,
                                                const indicator_types::Inputs<3>& inputs,
                                                indicator_types::OptionalOutputs flags, Last last) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Outputs outputs(L + 2);
  std::array<std::span<double>, L> main;
  for (std::size_t j = 0; j < L; ++j) main[j] = (outputs[j].resize(k), outputs[j]);
  if (indicator_types::selected(flags, 0)) outputs[L].resize(k);
  if (indicator_types::selected(flags, 1)) outputs[L + 1].resize(k);
  cycle<L>(inputs, main, outputs[L], outputs[L + 1], state, m, last);
  return outputs;
}

}  // namespace orvik::indicators::di
