#include "indicators/vosc.hpp"

#include "indicators/output_lines.hpp"
#include "indicators/window_age.hpp"

namespace orvik::indicators::vosc {

using types::IndicatorError;

State State::init_state(std::uint64_t short_count, std::uint64_t long_count, std::span<const double> volume,
                        std::span<double> head) {
  State s;
  const double inv_short = 1.0 / static_cast<double>(short_count);
  const std::size_t first_cell = volume.size() - head.size();  // the bar of the head's first cell
  std::uint64_t age = 0;  // bars since the newest nonzero volume, or since before bar 0
  for (std::size_t j = 0; j < long_count && j < volume.size(); ++j) {
    const double v = volume[j];
    age = window_age::next_count(age, v != 0.0);
    if (j < short_count) {
      s.short_sum = s.short_sum + v;
    } else {
      const double avg = exact_average(sma::step(s.short_sum, v, volume[j - short_count], inv_short), age < short_count);
      if (!head.empty() && j >= first_cell) head[j - first_cell] = avg;
    }
    s.long_sum = s.long_sum + v;
  }
  return s;
}

void cycle(std::span<const double> volume, std::uint64_t short_count, std::uint64_t long_count, State& state,
           std::span<double> vosc, double inv_short, double inv_long, std::span<double> short_sma,
           std::span<double> long_sma) {
  if (volume.size() <= long_count) return;
  double short_sum = state.short_sum, long_sum = state.long_sum;
  window_age::plain_or_exact(
      volume.size() - long_count,
      [&] {
        double least = 1.0;
        for (std::size_t i = long_count; i < volume.size(); ++i) {
          const std::size_t k = i - long_count;
          least = window_age::least_of(least, volume[i]);
          const auto [v, short_avg, long_avg] = step(short_sum, long_sum, volume[i], volume[i - short_count],
                                                     volume[i - long_count], inv_short, inv_long);
          vosc[k] = v;
          if (!short_sma.empty()) short_sma[k] = short_avg;
          if (!long_sma.empty()) long_sma[k] = long_avg;
        }
        return least;
      },
      [] {},
      [&] {
        short_sum = state.short_sum;
        long_sum = state.long_sum;
        // The age is found from the window every call holds.
        std::uint64_t age = window_age::newest_nonzero(volume.data(), long_count);
        for (std::size_t i = long_count; i < volume.size(); ++i) {
          const std::size_t k = i - long_count;
          age = window_age::next_count(age, volume[i] != 0.0);
          const auto [v, short_avg, long_avg] = step(short_sum, long_sum, volume[i], volume[i - short_count],
                                                     volume[i - long_count], inv_short, inv_long, age < short_count,
                                                     age < long_count);
          vosc[k] = v;
          if (!short_sma.empty()) short_sma[k] = short_avg;
          if (!long_sma.empty()) long_sma[k] = long_avg;
        }
      });
  state = {short_sum, long_sum};
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t short_count,
                                    std::uint64_t long_count, const State& state, double inv_short, double inv_long) {
  IndicatorState s;
  s.volume.assign(series.end() - static_cast<std::ptrdiff_t>(long_count), series.end());
  s.state = state;
  s.multipliers = {inv_short, inv_long};
  s.periods = {short_count, long_count};
  return s;
}

std::optional<std::string> IndicatorState::validate() const {
  const auto [short_count, long_count] = periods;
  if (short_count == 0) return "invalid state: the short period must be at least 1";
  if (short_count > long_count)
    return "invalid state: the short period " + std::to_string(short_count) + " exceeds the long period " +
           std::to_string(long_count);
  if (volume.size() != long_count)
    return "invalid state: `volume` holds " + std::to_string(volume.size()) +
           " values, expected the long period " + std::to_string(long_count);
  return std::nullopt;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t s = common::to_count(options[0]);
  const std::uint64_t l = common::to_count(options[1]);
  const std::span<const double> volume = inputs[0];
  if (volume.size() < min_length(options)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = volume.size();
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out = output_lines::stack_lines<2>(n - l, {n - s, n - l}, flags);

  const double inv_short = 1.0 / static_cast<double>(s), inv_long = 1.0 / static_cast<double>(l);
  State state = State::init_state(s, l, volume, out[1]);
  const std::span<double> short_rest = out[1].empty() ? std::span<double>() : std::span<double>(out[1]).subspan(l - s);
  cycle(volume, s, l, state, out[0], inv_short, inv_long, short_rest, out[2]);
  result.state = IndicatorState::make(volume, s, l, state, inv_short, inv_long);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out = output_lines::same_lines<2>(m, flags);
  volume.insert(volume.end(), inputs[0].begin(), inputs[0].end());
  cycle(volume, periods.first, periods.second, state, out[0], multipliers.first, multipliers.second, out[1], out[2]);
  volume.erase(volume.begin(), volume.end() - static_cast<std::ptrdiff_t>(periods.second));
  return out;
}

}  // namespace orvik::indicators::vosc
