#include "indicators/trix.hpp"

#include <vector>

#include "common.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::trix {

using types::IndicatorError;

namespace {

// Advances the cascade over `x`: TRIX into `trix_out` (x.size() cells), the
// optional values into their lines, aligned to `x`'s bars.
void run(tema::State& s, const ema::Multipliers& m, std::span<const double> x, std::span<double> trix_out,
         const dema::Aligned& tema_out, const dema::Aligned& dema_out, const dema::Aligned& ema_out) {
  const bool optional = !tema_out.cells.empty() || !dema_out.cells.empty() || !ema_out.cells.empty();
  // The stages are the body's own locals, kept in registers.
  numeric::fma_chain::flattened([&] {
    double e1 = s.dema_state.ema1, e2 = s.dema_state.ema2, e3 = s.ema3;
    for (std::size_t i = 0; i < x.size(); ++i) {
      double t = 0.0, d = 0.0;
      trix_out[i] = step(e1, e2, e3, x[i], m.first, m.second, t, d);
      if (optional) {
        tema_out.put(i, t);
        dema_out.put(i, d);
        ema_out.put(i, e1);
      }
    }
    s = {{e1, e2}, e3};
  });
}

}  // namespace

tema::State init_state(std::span<const double> values, std::uint64_t n, std::size_t trix_len,
                       const OptionalLines& lines) {
  const std::size_t len = values.size();
  tema::State s = tema::State::init_state(values, n, trix_len + 1, {lines[1], lines[2]});
  // Bar 3n − 3 completes the cascade: its TEMA value is the tema line's first.
  const std::size_t bar = 3 * n - 3;
  const ema::Multipliers m = ema::multipliers(n);
  double d = 0.0;
  const double t = tema::step(s.dema_state.ema1, s.dema_state.ema2, s.ema3, values[bar], m.first, m.second, d);
  dema::Aligned::last(lines[0], len).put(bar, t);
  dema::Aligned::last(lines[1], len).put(bar, d);
  dema::Aligned::last(lines[2], len).put(bar, s.dema_state.ema1);
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period refuses NaN too: its count of 0 would otherwise leave the
  // refusal to the length rule, as NotEnoughData.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length(p)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t first = 3 * p - 2;  // the first bar with a TRIX value
  const std::size_t cells = x.size() - first;
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out = dema::stack_lines<3>(cells, {cells + 1, x.size() - (2 * p - 2), x.size() - p}, flags);
  IndicatorState s{init_state(x, p, cells, {out[1], out[2], out[3]}), ema::multipliers(p)};
  const auto a = dema::aligned<3>(out, cells);
  run(s.state, s.multipliers, x.subspan(first), out[0], a[0], a[1], a[2]);
  result.state = s;
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return dema::stream<3>(inputs, flags,
                         [&](std::span<const double> x, std::span<double> out, const std::array<dema::Aligned, 3>& a) {
                           run(state, multipliers, x, out, a[0], a[1], a[2]);
                         });
}

}  // namespace orvik::indicators::trix
