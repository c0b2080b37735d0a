#include "indicators/psar.hpp"

#include <cmath>
#include <limits>

namespace orvik::indicators::psar {

using types::IndicatorError;

namespace {

constexpr double kHighest = std::numeric_limits<double>::max();
constexpr double kLowest = std::numeric_limits<double>::lowest();

// x when it compares below (above) y, else y: ties and NaN give y.
double lo(double x, double y) { return x < y ? x : y; }
double hi(double x, double y) { return x > y ? x : y; }
// The smaller of x and m, a NaN bound leaving x.
double cap(double x, double m) { return x < m || std::isnan(m) ? x : m; }

// Bars `from` .. high.size() − 1 of the two series into out[0 ..], each
// reading the two bars before it.
void cycle(std::span<const double> high, std::span<const double> low, std::size_t from, State& s,
           const Options& options, std::span<double> out) {
  for (std::size_t t = from; t < high.size(); ++t)
    out[t - from] = s.step(high[t], low[t], high[t - 1], low[t - 1], high[t - 2], low[t - 2], options);
}

}  // namespace

State State::start(double high0, double low0, double high1, double low1, double af) {
  const bool up = high1 + low1 >= high0 + low0;
  return up ? State{low0, high0, af, true} : State{high0, low0, af, false};
}

double State::step(double high, double low, double prev_high, double prev_low, double prev2_high, double prev2_low,
                   const Options& options) {
  const auto [af, max_af] = options;
  // The difference is rounded first, then fused with the stop.
  const double candidate = std::fma(accel, extream - psar, psar);
  if (uptrend) {
    const double stop = lo(prev_low, lo(prev2_low, candidate));
    const double extreme = hi(high, extream);
    if (stop > low) {
      *this = {extreme, low, af, false};
      return extreme;
    }
    if (extream < high) accel = cap(af + accel, max_af);
    extream = extreme;
    psar = stop;
    return stop;
  }
  const double stop = hi(prev_high, hi(prev2_high, candidate));
  const double extreme = lo(low, extream);
  if (high > stop) {
    *this = {extreme, high, af, true};
    return extreme;
  }
  if (low < extream) accel = cap(af + accel, max_af);
  extream = extreme;
  psar = stop;
  return stop;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs) {
  const auto [af, max_af] = options;
  if (af <= 0.0 || af >= max_af) return types::fail(IndicatorError::InvalidOptions);
  const auto& [high, low] = inputs;
  if (high.size() < 2) return types::fail(IndicatorError::NotEnoughData);
  if (low.size() != high.size()) return types::fail(IndicatorError::InvalidInputs);

  const std::size_t n = high.size();
  const Options opts{af, max_af};
  indicator_types::Line out(n - 1);
  State s = State::start(high[0], low[0], high[1], low[1], af);
  // Bar 1 has no bar two back: the lows' stand-in is the largest double, the
  // highs' the lowest, so that neither can be the stop.
  out[0] = s.step(high[1], low[1], high[0], low[0], kLowest, kHighest, opts);
  cycle(high, low, 2, s, opts, std::span<double>(out).subspan(1));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {s, {high[n - 2], high[n - 1]}, {low[n - 2], low[n - 1]}, opts};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  const std::size_t b = inputs[0].size();
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  indicator_types::Line out(b);
  cycle(high, low, 2, state, options, out);
  high.erase(high.begin(), high.end() - 2);
  low.erase(low.begin(), low.end() - 2);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (high.size() != 2 || low.size() != 2)
    return "invalid state: `high` and `low` must hold the last two bars, got " + std::to_string(high.size()) +
           " and " + std::to_string(low.size()) + " values";
  return std::nullopt;
}

}  // namespace orvik::indicators::psar
