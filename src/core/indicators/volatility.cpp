#include "indicators/volatility.hpp"

#include <algorithm>
#include <vector>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::volatility {

using types::IndicatorError;

State State::init_state(std::span<const double> values, std::uint64_t period) {
  ORVIK_ASSERT(period >= 1 && values.size() > period, "volatility seeded from fewer than period + 1 values");
  State s{Buffer<double>::new_ring(period), {}, values[period]};
  for (std::uint64_t i = 1; i <= period; ++i) {
    const double r = values[i] / values[i - 1] - 1.0;
    s.buffer.push(r);
    s.stddev_state.sum = s.stddev_state.sum + r;
    s.stddev_state.sum_sq = s.stddev_state.sum_sq + r * r;
  }
  return s;
}

std::optional<std::string> State::validate() const {
  // The reader of the ring has checked its positions against its capacity.
  if (!buffer.is_valid_ring() || buffer.count != buffer.capacity)
    return "invalid state: `buffer` is not a full ring of " + std::to_string(buffer.capacity) + " slots";
  return std::nullopt;
}

std::size_t next_suspect(const State& s, std::span<const double> x, std::size_t from, std::size_t to) {
  const Buffer<double>& ring = s.buffer;
  const std::size_t p = ring.capacity;
  std::size_t t = from;
  for (; t < std::min(to, p); ++t) {
    std::size_t slot = ring.index + t;
    if (slot >= p) slot -= p;
    if (suspect(ring.vals[slot])) return t;
  }
  if (t >= to) return to;
  // Bars b0 .. b1 − 1 of x leave: their prices and the one before the first.
  const std::size_t b0 = t - p, b1 = to - p;
  window_refresh::Range r = window_refresh::range(x.data() + b0, b1 - b0);
  r.take(b0 == 0 ? s.prev_real : x[b0 - 1]);
  if (r.calm()) return to;
  for (std::size_t b = b0; b < b1; ++b)
    if (suspect(bar_return(x[b], b == 0 ? s.prev_real : x[b - 1]))) return b + p;
  return to;
}

bool leaves(double leaving, std::span<const double> returns) {
  // From the newest price back, each over the newest: the one before a bar
  // is the bar's over 1 + its return.
  std::vector<double> prices(returns.size() + 1);
  double price = 1.0;
  prices.back() = price;
  for (std::size_t k = returns.size(); k-- > 0;) {
    price = price / (1.0 + returns[k]);
    prices[k] = price;
  }
  return window_refresh::leaves(price / (1.0 + leaving), prices);
}

stddev::State sums_of(const Buffer<double>& ring) {
  stddev::State sums;
  std::uint64_t at = ring.index;
  for (std::uint64_t k = 0; k < ring.capacity; ++k) {
    const double r = ring.vals[at];
    sums.sum = sums.sum + r;
    sums.sum_sq = sums.sum_sq + r * r;
    if (++at == ring.capacity) at = 0;
  }
  return sums;
}

double advance_or_refresh(State& s, stillness::Count& still, double x, double multiplier) {
  Buffer<double>& ring = s.buffer;
  const double r = bar_return(x, s.prev_real);
  const double leaving = ring.vals[ring.index];
  const bool finite = window_refresh::finite(s.stddev_state.sum, s.stddev_state.sum_sq);
  ring.push(r);
  s.prev_real = x;
  const bool flat = still.next(r, ring.capacity);
  if (suspect(leaving) && finite && leaves(leaving, ring.to_ordered_vec())) s.stddev_state = sums_of(ring);
  else stddev::slide(s.stddev_state, r, leaving);
  const stddev::Moments<double> m = stddev::variance_of(s.stddev_state.sum, s.stddev_state.sum_sq, multiplier);
  return stddev::deviation_of(m.deviation, flat) * kAnnualise;
}

namespace {

// The bars of x in stretches (window_refresh::stretches): those before the
// first where the price leaving may be large (next_suspect) as the loop
// always ran them, testing nothing, that one through advance_or_refresh.
void run(State& s, double multiplier, std::span<const double> x, std::span<double> out) {
  const stddev::Stillness<double> before = still_returns(s.buffer);
  stillness::Count still{before.last, static_cast<std::uint64_t>(before.same)};
  window_refresh::stretches(
      x.size(), [&](std::size_t from, std::size_t to) { return from + next_suspect(s, x.subspan(from), 0, to - from); },
      [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
          out[i] = advance(s.buffer, s.stddev_state, s.prev_real, still, x[i], multiplier, s.buffer.capacity);
      },
      [&](std::size_t i) { out[i] = advance_or_refresh(s, still, x[i], multiplier); });
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as period 0: a ring
  // without slots.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 2)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.emplace_back(x.size() - p - 1);
  result.state = {State::init_state(x, p), 1.0 / static_cast<double>(p)};
  run(result.state.state, result.state.multiplier, x.subspan(p + 1), result.outputs[0]);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs outputs(1);
  outputs[0].resize(inputs[0].size());
  run(state, multiplier, inputs[0], outputs[0]);
  return outputs;
}

}  // namespace orvik::indicators::volatility
