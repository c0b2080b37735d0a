/*
 * Runs the stop over one whole series or over later batches, both through the same bar loop, so a
 * series cut into batches gives the values of one call. Bars 0 and 1 seed the state, the loop
 * carries it on from bar 2, and the saved state keeps the last two bars because the next batch's
 * first bar reads them.
 */
#include "indicators/psar.hpp"

#include <limits>

#include "numeric/fma_chain.hpp"

namespace orvik::indicators::psar {

using types::IndicatorError;

namespace {

constexpr double kHighest = std::numeric_limits<double>::max();
constexpr double kLowest = std::numeric_limits<double>::lowest();

// Bars `from` .. high.size() − 1 of the two series into out[0 ..], each
// reading the two bars before it.
void cycle(std::span<const double> high, std::span<const double> low, std::size_t from, State& s,
           const Options& options, std::span<double> out) {
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    // The trend is carried in a local copy; `s` is stale until the store after the loop, which the
    // next batch depends on.
    Running<double, bool> r = s.running();
    const auto [af, max_af] = options;
    // `from` must be at least 2, since t - 2 is read, and `low` must be as long as `high`, whose
    // size alone bounds the loop.
    for (std::size_t t = from; t < high.size(); ++t)
      out[t - from] = r.step(high[t], low[t], high[t - 1], low[t - 1], high[t - 2], low[t - 2], af, max_af);
    s.store(r);
  });
}

}  // namespace

State State::start(double high0, double low0, double high1, double low1, double af) {
  const bool up = high1 + low1 >= high0 + low0;
  // With highs 10, 11 and lows 8, 9 the sums are 20 against 18: up, stop 8, extreme 10.
  return up ? State{low0, high0, af, true} : State{high0, low0, af, false};
}

State State::seed(std::span<const double> high, std::span<const double> low, const Options& options,
                  double& bar1) {
  // Bar 1 sets the trend here and is then stepped as well, so it can already turn it or raise the
  // factor.
  State s = start(high[0], low[0], high[1], low[1], options.first);
  // Bar 1 has no bar two back: the lows' stand-in is the largest double, the
  // highs' the lowest, so that neither can be the stop.
  bar1 = s.step(high[1], low[1], high[0], low[0], kLowest, kHighest, options);
  return s;
}

double State::step(double high, double low, double prev_high, double prev_low, double prev2_high, double prev2_low,
                   const Options& options) {
  Running<double, bool> r = running();
  const double v = r.step(high, low, prev_high, prev_low, prev2_high, prev2_low, options.first, options.second);
  store(r);
  return v;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const auto& [high, low] = inputs;
  if (high.size() < 2) return types::fail(IndicatorError::NotEnoughData);
  if (low.size() != high.size()) return types::fail(IndicatorError::InvalidInputs);

  const std::size_t n = high.size();
  const Options opts{options[0], options[1]};
  indicator_types::Line out(n - 1);
  State s = State::seed(high, low, opts, out[0]);
  // Bar 1 fills out[0], so bar 2 goes to out[1], hence the subspan.
  cycle(high, low, 2, s, opts, std::span<double>(out).subspan(1));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {s, {high[n - 2], high[n - 1]}, {low[n - 2], low[n - 1]}, opts};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // A refused batch returns before the kept bars or the state change.
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  const std::size_t b = inputs[0].size();
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  indicator_types::Line out(b);
  // The two kept bars sit at indices 0 and 1, so the first new bar is index 2 and lands in out[0].
  cycle(high, low, 2, state, options, out);
  // Trimmed only after the loop has read them; a batch of one bar keeps the newer old bar and the
  // new one.
  high.erase(high.begin(), high.end() - 2);
  low.erase(low.begin(), low.end() - 2);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

namespace {
std::string json_number(double x) {
  std::string s;
  json::append_number(s, x);
  return s;
}
}  // namespace

std::optional<std::string> IndicatorState::validate() const {
  if (high.size() != 2 || low.size() != 2)
    return "invalid state: `high` and `low` must hold the last two bars, got " + std::to_string(high.size()) +
           " and " + std::to_string(low.size()) + " values";
  // The options as the calls check them: a state carries them to every bar.
  if (!valid_options({options.first, options.second}))
    return "invalid state: `options` must hold an acceleration factor above 0 and below its maximum, got " +
           json_number(options.first) + " and " + json_number(options.second);
  return std::nullopt;
}

}  // namespace orvik::indicators::psar
