#include "indicators/trendmode.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::trendmode {

using types::IndicatorError;

namespace {

void write(const Lines& lines, std::size_t i, const Bar<double>& v) {
  lines[0][i] = v.flag;
  if (!lines[1].empty()) lines[1][i] = v.cycle;
  if (!lines[2].empty()) lines[2][i] = v.peak;
}

Lines lines_of(indicator_types::Outputs& out) {
  return {std::span<double>(out[0]), std::span<double>(out[1]), std::span<double>(out[2])};
}

// The three lines of `length` cells, an unselected optional one empty.
indicator_types::Outputs allocate(std::size_t length, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(3);
  out[0].resize(length);
  for (std::size_t k = 0; k < 2; ++k)
    if (indicator_types::selected(flags, k)) out[k + 1].resize(length);
  return out;
}

// What the bar loop advances: the cyber cycle's rings as aged windows, so
// that they stay in registers (the homodyne step reads its rings by index).
struct Running {
  hd::State hd;
  cc::Running<double> cc;
  double pk;
};

template <class Weigh>
void walk(Running& r, std::span<const double> prices, const Weigh& weigh, const Lines& lines) {
  for (std::size_t i = 0; i < prices.size(); ++i) write(lines, i, step<double>(r, prices[i], weigh, hd::LibmAtan{}));
}

}  // namespace

Multipliers stored_multipliers(double alpha) { return alpha > 0.0 ? cc::multipliers(alpha) : Multipliers{0.0, 0.0, 0.0}; }

State State::init_state(std::span<const double> prices, const Lines& lines, double alpha) {
  ORVIK_ASSERT(prices.size() >= kWarmUp && !lines[0].empty(), "the trend mode warm-up needs 56 prices and a cell");
  ORVIK_ASSERT(valid_alpha(alpha), "trend mode seeded with an alpha its callers refuse");
  State s{};
  // The homodyne state does not depend on the cycle: its own warm-up runs
  // bars 0 .. 21. Its smoothed period is first measured at bar 21 and is 0.0
  // before, which is what the cycle's adaptive factor reads up to bar 20.
  s.hd = hd::State::init_state(prices);
  for (std::size_t i = 0; i < cc::State::kWarmUp; ++i) s.cc.warm_up(prices[i]);

  const bool adapt = adaptive(alpha);
  const cc::Weights<double> fixed = cc::weights(cc::multipliers(alpha));
  const auto settle = [&](double x, double smooth_period) {
    const cc::Weights<double> w = adapt ? AdaptiveWeights{}(smooth_period) : fixed;
    settle_peak(s.pk, cycle_step(s.cc, x, w));
  };
  for (std::size_t i = cc::State::kWarmUp; i + 1 < hd::kWarmUp; ++i) settle(prices[i], 0.0);
  settle(prices[hd::kWarmUp - 1], s.hd.smooth_period);

  // Bars 22 .. 55: the full bar update; the last one is written.
  Bar<double> last{};
  for (std::size_t i = hd::kWarmUp; i < kWarmUp; ++i) {
    last = adapt ? step<double>(s, prices[i], AdaptiveWeights{}, hd::LibmAtan{})
                 : step<double>(s, prices[i], FixedWeights<double>{fixed}, hd::LibmAtan{});
  }
  write(lines, 0, last);
  return s;
}

void run_trendmode(std::span<const double> prices, State& s, const Multipliers& m, double alpha, const Lines& lines) {
  if (prices.empty()) return;
  // A local running form: stores to the lines may alias the members.
  Running r{s.hd, s.cc.running(), s.pk};
  if (adaptive(alpha)) walk(r, prices, AdaptiveWeights{}, lines);
  else walk(r, prices, FixedWeights<double>{cc::weights(m)}, lines);
  s.hd = r.hd;
  s.cc.settle(r.cc, prices.size());
  s.pk = r.pk;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = allocate(inputs[0].size(), flags);
  run_trendmode(inputs[0], state, multipliers, alpha, lines_of(out));
  return out;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  const double alpha = options[0];
  if (!valid_alpha(alpha)) return types::fail(IndicatorError::InvalidOptions);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data()) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = allocate(x.size() - (kWarmUp - 1), flags);
  const Lines lines = lines_of(result.outputs);
  result.state.alpha = alpha;
  result.state.multipliers = stored_multipliers(alpha);
  result.state.state = State::init_state(x, lines, alpha);
  Lines rest;
  for (std::size_t k = 0; k < 3; ++k) rest[k] = lines[k].empty() ? lines[k] : lines[k].subspan(1);
  run_trendmode(x.subspan(kWarmUp), result.state.state, result.state.multipliers, alpha, rest);
  return result;
}

}  // namespace orvik::indicators::trendmode
