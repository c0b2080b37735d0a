/*
 * Computes the average true range in two phases: a plain mean over the first p bars, then one
 * smoothing step per bar. indicator checks the input, seeds, and lets cycle fill the outputs from
 * bar p on; the state it returns lets batch_indicator call the same cycle on new bars with no
 * warm-up.
 */
#include "indicators/atr.hpp"

#include <vector>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::atr {

using types::IndicatorError;

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        std::uint64_t p, std::span<double> tr_out, bool sum_mode) {
  ORVIK_ASSERT(p >= 1 && high.size() > p && low.size() > p && close.size() >= p,
               "average true range seeded without p + 1 bars");
  ORVIK_ASSERT(tr_out.empty() || tr_out.size() >= p - 1, "true-range destination shorter than the warm-up");
  // Bar 0 has no previous close, so its bare range enters the sum but gets no tr_out cell. With p
  // = 3, bars 1 and 2 fill cells 0 and 1, and the sum of three ranges is divided by 3.
  double sum = high[0] - low[0];
  for (std::uint64_t i = 1; i < p; ++i) {
    const double tr = tr::true_range(high[i], low[i], close[i - 1]);
    if (!tr_out.empty()) tr_out[i - 1] = tr;
    sum = sum + tr;
  }
  return {sum_mode ? sum : sum / static_cast<double>(p), close[p - 1]};
}

void cycle(const indicator_types::Inputs<3>& bars, std::span<double> atr_out, std::span<double> tr_out, State& s,
           const Multipliers& m) {
  const auto& [high, low, close] = bars;
  double atr = s.atr, prev_close = s.prev_close;
  const auto [t, a] = m;
  // atr_out sets the number of bars in both loops; an empty tr_out only means the true ranges are
  // not kept.
  if (tr_out.empty()) {
    for (std::size_t i = 0; i < atr_out.size(); ++i) {
      step(atr, prev_close, high[i], low[i], close[i], t, a);
      atr_out[i] = atr;
    }
  } else {
    for (std::size_t i = 0; i < atr_out.size(); ++i) {
      tr_out[i] = step(atr, prev_close, high[i], low[i], close[i], t, a);
      atr_out[i] = atr;
    }
  }
  s = {atr, prev_close};
}

types::Result<std::uint64_t> checked_period(const indicator_types::Inputs<3>& inputs, double period) {
  if (!common::valid_period(period)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(period);
  // The saturating add keeps a huge period from wrapping p + 1 round to a small required length.
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), common::sat_add(p, 1)); !ok)
    return types::fail(ok.error());
  return p;
}

std::pair<State, std::span<double>> seed(const indicator_types::Inputs<3>& inputs, std::uint64_t p,
                                         std::span<double> tr_out) {
  const State s = State::init_state(inputs[0], inputs[1], inputs[2], p, tr_out, false);
  // Bar i's true range sits in cell i - 1, so bar p continues at cell p - 1.
  return {s, tr_out.empty() ? tr_out : tr_out.subspan(p - 1)};
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  const auto checked = checked_period(inputs, options[0]);
  if (!checked) return types::fail(checked.error());
  const std::uint64_t p = *checked;
  const std::size_t n = inputs[0].size();

  // The check above guarantees n > p, so neither size wraps: 10 bars with p = 3 give 7 averages
  // and 9 true ranges.
  indicator_types::Line atr_out(n - p);
  indicator_types::Line tr_out(indicator_types::selected(flags, 0) ? n - 1 : 0);
  auto [s, tr_rest] = seed(inputs, p, tr_out);
  const Multipliers m = wilders::multipliers(p);
  // Must follow the seed, which holds the average and close of bar p - 1, and precede the moves
  // below, since tr_rest views tr_out's storage.
  cycle(tr::from_bar(inputs, p), atr_out, tr_rest, s, m);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(atr_out));
  result.outputs.push_back(std::move(tr_out));
  result.state = {s, m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  // Refused input returns before the state is touched, so the record can still take the next
  // batch.
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Outputs outputs(2);
  outputs[0].resize(k);
  // Every new bar gets a true range, the first one measured against the stored prev_close.
  if (indicator_types::selected(flags, 0)) outputs[1].resize(k);
  cycle(inputs, outputs[0], outputs[1], state, multipliers);
  return outputs;
}

}  // namespace orvik::indicators::atr
