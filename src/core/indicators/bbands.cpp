/*
 * Computes the three bands over a whole series, then continues them batch by batch from a state.
 * The first call seeds the window's sums from the first `period` values and sends the remaining
 * bars through `run`; later batches append their bars to the kept window and go through the same
 * `run`. `run` advances the sums but leaves `real` alone, so its callers must bring `real` to the
 * same last `period` values for the two to describe one window. A loaded state has its window and
 * watch checked, or a lacking watch completed and its sums rebuilt.
 */
#include "indicators/bbands.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::bbands {

using types::IndicatorError;

namespace {

// Advances `state` over window[period ...], bar i leaving with window[i];
// writes one value of each band per bar (stddev::walk: the sums bar by bar,
// two bars' bands, roots and stores as a pair of lanes, each lane rounded as
// the bar alone, the sums taken afresh as the seed takes them where the
// watch says). The bands' pointers go by value: through references every
// band stored might alias them.
void run(stddev::State& state, std::span<const double> window, std::uint64_t period, double multiplier,
         double std_dev, indicator_types::Outputs& out) {
  // Each line must already hold window.size() - period cells, because the stores below go through
  // bare pointers with no bounds check.
  double* const lower = out[0].data();
  double* const middle = out[1].data();
  double* const upper = out[2].data();
  const numeric::Lanes<2> width2 = numeric::Lanes<2>::splat(std_dev);
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    stddev::walk(
        state, window, period, multiplier,
        [](const auto& first, std::uint64_t count) {
          // rounded_sums' seed, from -0.0.
          using T = std::remove_cvref_t<decltype(first[0])>;
          // Adding -0.0 leaves every value as it is, a -0.0 included, whereas a start from 0.0
          // would turn a sum of negative zeros positive.
          stddev::Sums<T> s{numeric::splat<T>(-0.0), numeric::splat<T>(-0.0)};
          stddev::seed_rounded(s, count, [&](std::uint64_t j) { return first[j]; });
          return s;
        },
        [=](std::size_t i, const stddev::Moments<numeric::Lanes<2>>& m) {
          // Here `i` is the first of two neighbouring bars, and each store fills cells i and i +
          // 1.
          const Bands<numeric::Lanes<2>> b = bands(m, width2);
          b.lower.store(lower + i);
          b.middle.store(middle + i);
          b.upper.store(upper + i);
        },
        [=](std::size_t i, const stddev::Moments<double>& m) {
          const Bands<double> b = bands(m, std_dev);
          lower[i] = b.lower;
          middle[i] = b.middle;
          upper[i] = b.upper;
        });
  });
}

}  // namespace

// A NaN `std_dev` fails the comparison, so it needs no test of its own.
bool valid_options(double period, double std_dev) { return common::valid_period(period) && std_dev > 0.0; }

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period,
                                    const stddev::State& state, double multiplier, double std_dev) {
  ORVIK_ASSERT(series.size() >= period, "Bollinger Bands state built from fewer values than its period");
  IndicatorState s;
  // A series shorter than `period` would put the first iterator before the beginning, hence the
  // assertion above.
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.state = state;
  s.period = period;
  s.multiplier = multiplier;
  s.std_dev = std_dev;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!valid_options(options[0], options[1])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // The first p values only seed the sums, so one more is needed for an output: period 20 needs 21
  // values. The saturating sum keeps the largest count from wrapping to 0 and letting a short
  // series pass.
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  // With 25 values and period 20 there are 5 outputs; cell 0 belongs to bar 20, whose window is
  // bars 1 to 20.
  const std::size_t n = x.size() - p;
  indicator_types::Calculation<IndicatorState> result;
  for (int k = 0; k < 3; ++k) result.outputs.emplace_back(n);  // not one line copied: its cells are unset
  const double multiplier = 1.0 / static_cast<double>(p);
  stddev::State state = stddev::State::init_rounded(x.first(p), -0.0);
  run(state, x, p, multiplier, options[1], result.outputs);
  // Built after `run`, which has advanced `state` to the last bar, so the sums match the last p
  // values copied here.
  result.state = IndicatorState::make(x, p, state, multiplier, options[1]);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Refused before `real` or the sums are touched, so a failed batch leaves the state as it was.
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs outputs(3);
  for (auto& line : outputs) line.resize(m);
  // The old window in front supplies the values that leave. With period 3, `real` {1, 2, 3} and a
  // batch {4, 5}, cell 0 drops 1 and takes 4 for a mean of 3, and cell 1 has a mean of 4.
  real.insert(real.end(), y.begin(), y.end());
  run(state, real, period, multiplier, std_dev, outputs);
  // Only after `run` has read the leaving values may they go; dropping m of them restores the
  // length to `period`, {3, 4, 5} in the example.
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  // The length is settled first; the watch is then compared with one derived afresh from `real`.
  if (auto bad = window_series::check(real, period)) return bad;
  return window_watch::read_check::check(state.watch, stddev::State::watch_of(real),
                                         window_watch::read_check::any_nan(state.sum, state.sum_sq),
                                         window_watch::read_check::Nan::stays, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(state.watch, stddev::State::watch_of(real),
                                         window_watch::read_check::any_nan(state.sum, state.sum_sq),
                                         window_watch::read_check::Nan::stays)) {
    // Reached only when `complete` returns true; otherwise the stored sums stay, with the rounding
    // they have gathered. The start from -0.0 matches the seed in `indicator`.
    const stddev::State f = stddev::State::rounded_sums(real, -0.0);
    state.sum = f.sum;
    state.sum_sq = f.sum_sq;
  }
}

}  // namespace orvik::indicators::bbands
