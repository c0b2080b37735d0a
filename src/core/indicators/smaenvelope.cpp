/*
 * Computes a moving average with a lower and an upper band around it, as three lines of equal
 * length. The sliding sum, its seed and its watch follow the plain moving average; each mean is
 * widened into the bands as it is stored. indicator() starts the sum and batch_indicator() carries
 * it on from the state's window, both through run_lines().
 */
#include "indicators/smaenvelope.hpp"

#include <array>
#include <type_traits>

#include "indicators/window_series.hpp"
#include "indicators/window_sum.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::smaenvelope {

using types::IndicatorError;

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum,
                                    Multipliers multipliers, const window_watch::Watch& watch) {
  IndicatorState s;
  // Copies the tail of the series, which must hold at least `period` values; the state keeps no
  // view of the caller's data.
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.sum = sum;
  s.period = period;
  s.multipliers = multipliers;
  s.watch = watch;
  return s;
}

// Out of line, so that the sum stays in a register.
[[gnu::noinline]] double run(const double* x, std::uint64_t p, const std::array<double*, 3>& out, std::size_t cells,
                             double sum, Multipliers m, window_watch::Watch& watch) {
  double* const lower = out[0];
  double* const middle = out[1];
  double* const upper = out[2];
  // The pair's first member turns a sum into a mean, its second sets the bands' distance from that
  // mean.
  const double factor = m.second;
  return window_sum::run(
      sum, m.first, p, cells, watch, window_sum::Series{x},
      [lower, middle, upper, factor](std::size_t j, const auto& mean) {
        using T = std::remove_cvref_t<decltype(mean)>;
        // The factor is spread to the type the mean arrives in, so the same body serves whichever
        // width the loop hands over. The bands come back in the order lower, middle, upper.
        const std::array<T, 3> v = bands(mean, window_sum::splat<T>(factor));
        window_sum::store(lower + j, v[0]);
        window_sum::store(middle + j, v[1]);
        window_sum::store(upper + j, v[2]);
      });
}

namespace {

// Cells j of the three lines belong to x[p + j], for every cell they hold.
double run_lines(const double* x, std::uint64_t p, std::array<indicator_types::Line, 3>& out, double sum,
                 Multipliers m, window_watch::Watch& watch) {
  // The cell count is taken from the first line alone, so all three must be equally long.
  return run(x, p, {out[0].data(), out[1].data(), out[2].data()}, out[0].size(), sum, m, watch);
}

// Moves each line's storage out instead of copying it, keeping the order lower, middle, upper that
// callers index by.
indicator_types::Outputs lines(std::array<indicator_types::Line, 3>&& out) {
  indicator_types::Outputs o;
  o.reserve(out.size());
  for (auto& line : out) o.push_back(std::move(line));
  return o;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(options[1] > 0.0)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // Must come before the subtraction below, which is unsigned and would wrap to a huge cell count
  // if the input were shorter than p.
  if (x.size() < min_length(options)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t cells = x.size() - p;
  std::array<indicator_types::Line, 3> out{indicator_types::Line(cells), indicator_types::Line(cells),
                                           indicator_types::Line(cells)};
  const Multipliers m = multipliers(p, options[1]);
  // The watch and the sum are both taken from the first p values, so they agree when the run
  // starts; the run then updates the watch in place and returns the new sum.
  window_watch::Watch watch = sma::seeded_watch(x.first(p));
  const double sum = run_lines(x.data(), p, out, sma::seed_sum(x, p), m, watch);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = lines(std::move(out));
  result.state = IndicatorState::make(x, p, sum, m, watch);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t k = y.size();
  std::array<indicator_types::Line, 3> out{indicator_types::Line(k), indicator_types::Line(k),
                                           indicator_types::Line(k)};
  // The stored window supplies the values that leave: with period 3 and two new bars, the cells
  // take in real[3] and real[4] and give back real[0] and real[1].
  real.insert(real.end(), y.begin(), y.end());
  // Inside this member `multipliers` is the stored pair, not the free function, so a batch keeps
  // the factors fixed when the state was built.
  sum = run_lines(real.data(), period, out, sum, multipliers, watch);
  // Has to follow the run, which still reads the k oldest values; afterwards `period` values
  // remain, oldest first.
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(k));
  return lines(std::move(out));
}

std::optional<std::string> IndicatorState::validate() const {
  if (auto bad = window_series::check(real, period)) return bad;
  return window_watch::read_check::check(watch, sma::seeded_watch(real), std::isnan(sum),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  // The sum is reseeded from the window only when the completion asks for it; otherwise the saved
  // sum stays, with the rounding it has gathered.
  if (window_watch::read_check::complete(watch, sma::seeded_watch(real), std::isnan(sum),
                                        window_watch::read_check::Nan::stays))
    sum = sma::seed_sum(real, period);
}

}  // namespace orvik::indicators::smaenvelope
