#include "indicators/cmo.hpp"

#include <algorithm>

#include "common.hpp"
#include "indicators/window_look.hpp"

namespace orvik::indicators::cmo {

using types::IndicatorError;

namespace {

// What a stretch of bars carries: the sums as one pair {up, down} and the
// still-window count.
struct Carried {
  numeric::v2d sums;
  stillness::Changes<std::uint64_t> still;
};

// Cells [from, to) of `out` as `advance` defines them, where no value leaving
// is suspect: nothing tested. The sums come and go by value and stay in
// registers: through references they would be stored and reloaded around
// every output written.
[[gnu::noinline]] Carried plain(Carried c, const double* w, std::uint64_t period, double* out, std::size_t from,
                                std::size_t to) {
  numeric::v2d sums = c.sums;
  for (std::size_t j = from; j < to; ++j)
    out[j] = PairStep::step(sums, w[period + j + 1] - w[period + j], w[j + 1] - w[j], c.still);
  c.sums = sums;
  return c;
}

// Cell j of `out` is the bar after w[period + j]: its change enters, the
// change between w[j] and w[j + 1] leaves. The bars are looked at a stretch
// at a time for one whose leaving value may be large beside the newest
// (window_look::stretches); only such a bar goes through step_or_refresh.
void advance(double& up_sum, double& down_sum, const double* w, std::uint64_t period, std::span<double> out) {
  Carried c{{up_sum, down_sum}, stillness::Changes<std::uint64_t>::of(w, period)};
  const double* const newest = w + period + 1;
  // A bar that is suspect but does not leave its window large slides as the
  // plain loop slides it, so the look names only those that do.
  const auto next = [&](std::size_t from, std::size_t to) {
    return from + window_refresh::next_suspect(newest + from, period + 1, to - from);
  };
  c = window_look::stretches(
      out.size(), c, [&](Carried x, std::size_t from, std::size_t to) { return plain(x, w, period, out.data(), from, to); },
      [&](std::size_t from, std::size_t to) {
        for (std::size_t j = next(from, to); j < to; j = next(j + 1, to))
          if (window_refresh::leaves(w[j], {w + j + 1, period + 1})) return j;
        return to;
      },
      [&](Carried x, std::size_t j) {
        double up = x.sums[0], down = x.sums[1];
        out[j] = step_or_refresh(up, down, w + j, period, x.still);
        x.sums = numeric::v2d{up, down};
        return x;
      });
  up_sum = c.sums[0];
  down_sum = c.sums[1];
}

}  // namespace

State State::init_state(std::span<const double> series, std::uint64_t period) {
  State s;
  const std::uint64_t last = std::min<std::uint64_t>(period, series.empty() ? 0 : series.size() - 1);
  seed_changes(s, last, [&](std::uint64_t i) { return series[i]; });
  return s;
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double up_sum,
                                    double down_sum) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period + 1), series.end());
  s.state = {up_sum, down_sum};
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 2)) return types::fail(IndicatorError::NotEnoughData);

  State s = State::init_state(x, p);
  indicator_types::Line out(x.size() - p - 1);
  advance(s.up_sum, s.down_sum, x.data(), p, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, p, s.up_sum, s.down_sum);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Line out(m);
  real.insert(real.end(), y.begin(), y.end());
  advance(state.up_sum, state.down_sum, real.data(), period, out);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  // Compared without forming period + 1, which wraps at the largest count.
  if (real.empty() || real.size() - 1 != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` + 1 with `period` = " +
           std::to_string(period);
  return std::nullopt;
}

}  // namespace orvik::indicators::cmo
