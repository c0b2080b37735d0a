#include "indicators/volatility.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common.hpp"
#include "fault.hpp"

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
  s.stddev_state.watch = watch_of(s.buffer);
  return s;
}

std::optional<std::string> State::validate() const {
  // The reader of the ring has checked its positions against its capacity.
  if (!buffer.is_valid_ring() || buffer.count != buffer.capacity)
    return "invalid state: `buffer` is not a full ring of " + std::to_string(buffer.capacity) + " slots";
  return std::nullopt;
}

window_watch::Watch watch_of(const Buffer<double>& ring) {
  return window_watch::seeded(ring.capacity, [&](std::int64_t k) {
    std::uint64_t at = ring.index + static_cast<std::uint64_t>(k);
    if (at >= ring.capacity) at -= ring.capacity;
    return std::fabs(ring.vals[at]);
  });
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

namespace {

// Bar by bar: the return enters the ring and the sums, and where the watch
// says so after it the sums are taken afresh from the ring (sums_of). The
// sums, the last value and the ring's slot run in locals: kept in the state,
// every bar would store and reload them around its output, which may alias
// them.
void run(State& s, double multiplier, std::span<const double> x, std::span<double> out) {
  const stddev::Stillness<double> before = still_returns(s.buffer);
  stillness::Count still{before.last, static_cast<std::uint64_t>(before.same)};
  Buffer<double>& ring = s.buffer;
  double* const vals = ring.vals.data();
  const std::uint64_t capacity = ring.capacity;
  std::uint64_t index = ring.index;
  stddev::State sums = s.stddev_state;
  double prev = s.prev_real;
  window_watch::Tracker w = window_watch::Tracker::start(s.stddev_state.watch, capacity);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double r = bar_return(x[i], prev);
    const double leaving = vals[index];
    vals[index] = r;
    if (++index == capacity) index = 0;
    prev = x[i];
    const bool flat = still.next(r, capacity);
    const auto t = static_cast<std::int64_t>(i);
    if (w.enter(std::fabs(r), t)) [[unlikely]] {
      ring.index = index;
      const window_watch::Watch kept = sums.watch;
      sums = sums_of(ring);
      sums.watch = kept;
      w.restart(t, [&](std::int64_t k) {
        std::uint64_t at = index + static_cast<std::uint64_t>(k);
        if (at >= capacity) at -= capacity;
        return std::fabs(vals[at]);
      });
    } else {
      stddev::slide(sums, r, leaving);
    }
    const stddev::Moments<double> m = stddev::variance_of(sums.sum, sums.sum_sq, multiplier);
    out[i] = stddev::deviation_of(m.deviation, flat) * kAnnualise;
  }
  if (!x.empty()) ring.resume_at(index);
  s.prev_real = prev;
  s.stddev_state = sums;
  s.stddev_state.watch = w.stop(x.size());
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
