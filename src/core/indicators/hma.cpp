#include "indicators/hma.hpp"

#include "fault.hpp"

namespace orvik::indicators::hma {

using types::IndicatorError;

namespace {

// Advances `state` over window[period ...]: each bar pairs with the values
// `period` and `period2` places before it.
void run(State& state, std::span<const double> window, std::uint64_t period, std::uint64_t period2,
         const Multipliers& m, std::span<double> out) {
  const Constants<double> c = Constants<double>::from(m);
  // The sums and the ring's positions are locals for the run: kept in the
  // state, every bar would store and reload them, as the output stores
  // might alias them. The ring moves as Buffer::push moves it.
  Buffer<double>& ring = state.prev_diff;
  double* const vals = ring.vals.data();
  const std::uint64_t capacity = ring.capacity;
  std::uint64_t index = ring.index, prev_idx = ring.prev_idx, count = ring.count;
  const auto advance = [&] {
    prev_idx = index;
    if (++index == capacity) index = 0;
    if (count < capacity) ++count;
  };
  const auto push = [&](double d) {
    vals[index] = d;
    advance();
    return vals[index];
  };
  wma::State full = state.state1, half = state.state2;
  double wss = state.weighted_sumsqrt, ss = state.sumsqrt;
  const std::uint64_t half_back = period - period2;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double y = window[period + j], y_p = window[j], y_p2 = window[half_back + j];
    const wma::State full_before = full, half_before = half;
    const double wss_before = wss, ss_before = ss;
    const Hull<double> h = hull_enter<false>(full, half, wss, ss, y, y_p, y_p2, c);
    // A value large beside the newest leaving the full or the half window,
    // or a difference large beside the new one leaving the ring: the bar
    // again, by hull_or_refresh.
    if (window_refresh::suspect(y_p, y) | window_refresh::suspect(y_p2, y) |
        window_refresh::suspect(vals[index], h.difference)) [[unlikely]] {
      const Hulled r = hull_or_refresh<false>({full_before, half_before, wss_before, ss_before}, vals, capacity,
                                              index, window.data() + j, period, period2, c);
      full = r.sums.full;
      half = r.sums.half;
      wss = r.sums.wss;
      ss = r.sums.ss;
      out[j] = r.output;
      advance();
      continue;
    }
    ss = ss - push(h.difference);
    out[j] = h.output;
  }
  state.state1 = full;
  state.state2 = half;
  state.weighted_sumsqrt = wss;
  state.sumsqrt = ss;
  ring.index = index;
  ring.prev_idx = prev_idx;
  ring.count = count;
}

}  // namespace

Multipliers multipliers(std::uint64_t period) {
  const double s = static_cast<double>(sqrt_period(period));
  return {s, ((s + 1.0) * s) * 0.5, wma::multipliers(period), wma::multipliers(period >> 1)};
}

std::pair<std::uint64_t, State> State::init_state(std::span<const double> series, std::uint64_t period) {
  const std::uint64_t s = sqrt_period(period);
  const std::uint64_t period2 = period >> 1;
  ORVIK_ASSERT(s >= 1, "Hull seed for a period without a difference ring");
  ORVIK_ASSERT(series.size() >= common::sat_add(period, s), "Hull seed over a series shorter than its warm-up");
  State state;
  state.state1 = wma::State::init_state(series.first(period));
  state.state2 = wma::State::init_state(series.subspan(period - period2, period2));
  state.prev_diff = Buffer<double>::new_ring(s);
  // The first s differences fill the ring through the ordinary step. While
  // the ring fills, the slot after each push still holds its initial +0.0,
  // and subtracting it changes no value; the last push wraps to slot 0, the
  // first difference, which leaves the sums as they are between bars.
  std::vector<double> discarded(s);
  run(state, series.first(period + s), period, period2, multipliers(period), discarded);
  return {period + s, std::move(state)};
}

IndicatorState IndicatorState::make(std::span<const double> series, State&& state, std::uint64_t period,
                                    std::uint64_t period2, const Multipliers& multipliers) {
  ORVIK_ASSERT(series.size() >= period, "Hull state over a series shorter than its period");
  IndicatorState s;
  s.state = std::move(state);
  s.multipliers = multipliers;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.period = period;
  s.period2 = period2;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data(p)) return types::fail(IndicatorError::NotEnoughData);

  auto [start, state] = State::init_state(x, p);
  const Multipliers m = multipliers(p);
  const std::uint64_t p2 = p >> 1;
  indicator_types::Calculation<IndicatorState> result;
  result.outputs.resize(1);
  result.outputs[0].resize(x.size() - start);
  run(state, x.subspan(start - p), p, p2, m, result.outputs[0]);
  result.state = IndicatorState::make(x, std::move(state), p, p2, m);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs outputs(1);
  outputs[0].resize(m);
  real.insert(real.end(), y.begin(), y.end());
  run(state, real, period, period2, multipliers, outputs[0]);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period < 2) return "invalid state: `period` must be at least 2";
  if (period2 != period >> 1)
    return "invalid state: `period2` is " + std::to_string(period2) + ", expected half of `period` = " +
           std::to_string(period >> 1);
  if (real.size() != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` = " +
           std::to_string(period);
  const Buffer<double>& ring = state.prev_diff;
  const std::uint64_t s = sqrt_period(period);
  if (ring.capacity != s)
    return "invalid state: `prev_diff` has capacity " + std::to_string(ring.capacity) +
           ", expected the square root of `period` = " + std::to_string(s);
  // The step takes the slot at `index` as the oldest difference: the ring is full.
  if (!ring.is_valid_ring() || ring.count != ring.capacity)
    return "invalid state: `prev_diff` is not a full ring of " + std::to_string(s) + " slots";
  return std::nullopt;
}

}  // namespace orvik::indicators::hma
