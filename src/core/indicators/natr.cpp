/*
 * Scales a running average true range by each bar's close, with the average and the true range as
 * optional extra lines. A first calculation seeds the state from the leading bars, then runs the
 * same loop that later batches use. Since the state carries the average and the previous close
 * between calls, batches must arrive in bar order, without gaps or repeats.
 */
#include "indicators/natr.hpp"

#include <vector>

namespace orvik::indicators::natr {

void cycle_natr(const indicator_types::Inputs<3>& bars, std::span<double> natr_out, std::span<double> atr_out,
                std::span<double> tr_out, atr::State& s, double t, double a) {
  const auto& [high, low, close] = bars;
  double atr = s.atr, prev_close = s.prev_close;
  // The selection is decided once, not per bar.
  auto loop = [&](auto&& emit) {
    for (std::size_t i = 0; i < natr_out.size(); ++i) {
      // The step updates atr and prev_close in place, so natr and the emitted atr below both see
      // the average with bar i included.
      const double tr = atr::step(atr, prev_close, high[i], low[i], close[i], t, a);
      natr_out[i] = normalise(atr, close[i]);
      emit(i, tr);
    }
  };
  // An empty span means the line was not selected and must not be indexed, hence one loop body per
  // combination.
  if (atr_out.empty() && tr_out.empty()) loop([](std::size_t, double) {});
  else if (tr_out.empty()) loop([&](std::size_t i, double) { atr_out[i] = atr; });
  else if (atr_out.empty()) loop([&](std::size_t i, double tr) { tr_out[i] = tr; });
  else loop([&](std::size_t i, double tr) { atr_out[i] = atr; tr_out[i] = tr; });
  s = {atr, prev_close};
}

namespace {

// [natr, atr, tr] for `bars` new bars, `warm_up` of which only the `tr` line
// covers; the optional lines empty unless selected.
indicator_types::Outputs allocate(std::size_t bars, std::size_t warm_up, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(3);
  out[0].resize(bars);
  if (indicator_types::selected(flags, 0)) out[1].resize(bars);
  if (indicator_types::selected(flags, 1)) out[2].resize(warm_up + bars);
  return out;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  const auto checked = atr::checked_period(inputs, options[0]);
  if (!checked) return types::fail(checked.error());
  const std::uint64_t p = *checked;

  indicator_types::Calculation<IndicatorState> result;
  // Unsigned subtractions: p must lie between 1 and the bar count. With 10 bars and p = 3, natr
  // gets 7 cells and tr 2 + 7 = 9.
  result.outputs = allocate(inputs[0].size() - p, p - 1, flags);
  auto [s, tr_rest] = atr::seed(inputs, p, result.outputs[2]);
  const atr::Multipliers m = wilders::multipliers(p);
  cycle_natr(tr::from_bar(inputs, p), result.outputs[0], result.outputs[1], tr_rest, s, m.first, m.second);
  result.state = {s, m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  // No warm-up here: the carried state gives every new bar a value on each selected line.
  indicator_types::Outputs outputs = allocate(inputs[0].size(), 0, flags);
  cycle_natr(inputs, outputs[0], outputs[1], outputs[2], state, multipliers.first, multipliers.second);
  return outputs;
}

}  // namespace orvik::indicators::natr
