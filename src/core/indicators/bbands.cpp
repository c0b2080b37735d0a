#include "indicators/bbands.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/window_refresh.hpp"
#include "numeric/fma_target.hpp"

namespace orvik::indicators::bbands {

using types::IndicatorError;

namespace {

// Advances `state` over window[period ...], bar i leaving with window[i];
// writes one value of each band per bar. The sums, the stillness count, the
// pointers and the factors go by value, as parameters (a closure's captures
// live in memory): through references every band stored might alias them,
// and the sums would make a round trip through memory on every bar (the
// count goes back through `count` once the bars are done). The sums
// run bar by bar; two bars' bands, roots and stores are then taken as a pair
// of lanes, each lane rounded as the bar alone. The bars go in stretches
// (window_refresh::stretches): a bar where a value far larger than the rest
// of its window may leave it (window_refresh.hpp) goes alone through
// stddev::step_or_refresh, the sums taken afresh as the seed takes them, and
// the bars before it through the loop, which tests nothing.
void run(stddev::State& state, std::span<const double> window, std::uint64_t period, double multiplier,
         double std_dev, indicator_types::Outputs& out) {
  const auto pass = [](stddev::State s, stillness::Count& count, const double* newest, const double* oldest,
                       double* lower, double* middle, double* upper, const std::uint64_t p, const double f,
                       const double width, const std::size_t bars) {
    stillness::Count still = count;
    using Two = numeric::Lanes<2>;
    const Two f2 = Two::splat(f), width2 = Two::splat(width);
    std::size_t i = 0;
    for (; i + 2 <= bars; i += 2) {
      const Bands<Two> b = bands(stddev::two_bars(s, still, newest + i, oldest + i, p, f2), width2);
      b.lower.store(lower + i);
      b.middle.store(middle + i);
      b.upper.store(upper + i);
    }
    for (; i < bars; ++i) {
      const Bands<double> b = step(s, newest[i], oldest[i], f, width, still.next(newest[i], p));
      lower[i] = b.lower;
      middle[i] = b.middle;
      upper[i] = b.upper;
    }
    count = still;
    return s;
  };
  const double* const newest = window.data() + period;
  const double* const oldest = window.data();
  stillness::Count still = stillness::Count::of(window.first(period));
  // Compiled for the FMA instructions too and chosen at run time: on the
  // baseline level each std::fma is otherwise a call into the maths library.
  numeric::fma_target::dispatch([&] {
    window_refresh::stretches(
        out[0].size(),
        [&](std::size_t from, std::size_t to) {
          return from + window_refresh::next_suspect(newest + from, period, to - from);
        },
        [&](std::size_t from, std::size_t to) {
          state = pass(state, still, newest + from, oldest + from, out[0].data() + from,
                       out[1].data() + from, out[2].data() + from, period, multiplier, std_dev, to - from);
        },
        [&](std::size_t i) {
          const auto fresh = [](std::span<const double> w) { return stddev::State::init_rounded(w, -0.0); };
          const Bands<double> b = bands(stddev::step_or_refresh(state, newest + i, oldest + i, period, multiplier,
                                                                still.next(newest[i], period), fresh),
                                        std_dev);
          out[0][i] = b.lower;
          out[1][i] = b.middle;
          out[2][i] = b.upper;
        });
  });
}

}  // namespace

bool valid_options(double period, double std_dev) { return common::valid_period(period) && !(std_dev <= 0.0); }

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period,
                                    const stddev::State& state, double multiplier, double std_dev) {
  ORVIK_ASSERT(series.size() >= period, "Bollinger Bands state built from fewer values than its period");
  IndicatorState s;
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
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size() - p;
  indicator_types::Calculation<IndicatorState> result;
  for (int k = 0; k < 3; ++k) result.outputs.emplace_back(n);  // not one line copied: its cells are unset
  const double multiplier = 1.0 / static_cast<double>(p);
  stddev::State state = stddev::State::init_rounded(x.first(p), -0.0);
  run(state, x, p, multiplier, options[1], result.outputs);
  result.state = IndicatorState::make(x, p, state, multiplier, options[1]);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs outputs(3);
  for (auto& line : outputs) line.resize(m);
  real.insert(real.end(), y.begin(), y.end());
  run(state, real, period, multiplier, std_dev, outputs);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

}  // namespace orvik::indicators::bbands
