#include "indicators/volatility.hpp"

#include <algorithm>
#include <array>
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
  // The pushes leave the oldest return in slot 0: the watch reads the
  // slots in fours, where through a call a slot (watch_of) it cost an
  // option lane's seed nearly as much as its pushes.
  const auto seen = window_watch::of([](const auto& y) { return numeric::abs(y[0]); },
                                     s.buffer.vals.data() + period - 1);
  s.stddev_state.watch = window_watch::seeded(period, window_watch::source_of(seen));
  return s;
}

std::optional<std::string> State::validate() const {
  // The reader of the ring has checked its positions against its capacity.
  if (!buffer.is_valid_ring() || buffer.count != buffer.capacity)
    return "invalid state: `buffer` is not a full ring of " + std::to_string(buffer.capacity) + " slots";
  return window_watch::read_check::check(stddev_state.watch, watch_of(buffer),
                                         window_watch::read_check::any_nan(stddev_state.sum, stddev_state.sum_sq),
                                         window_watch::read_check::Nan::stays, "stddev_state.watch");
}

void State::json_complete() {
  if (window_watch::read_check::complete(stddev_state.watch, watch_of(buffer),
                                         window_watch::read_check::any_nan(stddev_state.sum, stddev_state.sum_sq),
                                         window_watch::read_check::Nan::stays)) {
    const stddev::State f = sums_of(buffer);
    stddev_state.sum = f.sum;
    stddev_state.sum_sq = f.sum_sq;
  }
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

// What a run carries from bar to bar, in and out of the watch by value: kept
// in the state, every bar would store and reload it around its output, which
// may alias it.
struct Carried {
  double sum, sum_sq;
  std::uint64_t index;  // the ring's oldest slot, where the next return goes
  stillness::Count still;
};

// The bars a block's returns are found for at once.
constexpr std::size_t kBlock = 2048;

// A block at a time, its returns found first, four to a division (as
// returns_of finds them): found in the loop and again for the watch, each
// return cost two divisions, on the unit the loop's square root waits for.
// Bar by bar: the return enters the ring and the sums. The watch reads the
// block's returns, and the returns before it from the ring, whose slots of
// a window the watch still asks for stand unwritten until the loop reaches
// them; where it says so after a bar, the sums are taken afresh from the
// ring (sums_of). A block is a call streamed on from the last.
void run(State& s, double multiplier, std::span<const double> x, std::span<double> out) {
  if (x.empty()) return;
  const stddev::Stillness<double> before = still_returns(s.buffer);
  Buffer<double>& ring = s.buffer;
  double* const vals = ring.vals.data();
  const std::uint64_t capacity = ring.capacity;
  alignas(32) std::array<double, kBlock> block;
  double* const returns = block.data();
  Carried c{s.stddev_state.sum, s.stddev_state.sum_sq, ring.index,
            {before.last, static_cast<std::uint64_t>(before.same)}};
  double prev = s.prev_real;
  for (std::size_t from = 0; from < x.size(); from += kBlock) {
    const std::size_t len = std::min(kBlock, x.size() - from);
    prev = returns_of(x.data() + from, prev, len, returns);
    double* const o = out.data() + from;
    const std::uint64_t first = c.index;
    const auto bar = [=](Carried& k, std::size_t i) __attribute__((always_inline)) {
      const double r = returns[i];
      const double leaving = vals[k.index];
      vals[k.index] = r;
      if (++k.index == capacity) k.index = 0;
      return std::pair{r, leaving};
    };
    const auto plain = [=](Carried k, std::size_t a, std::size_t b) {
      for (std::size_t i = a; i < b; ++i) {
        const auto [r, leaving] = bar(k, i);
        o[i] = annualised(k, r, leaving, multiplier, k.still.next(r, capacity));
      }
      return k;
    };
    const auto careful = [=, &ring](Carried k, std::size_t i) {
      const double r = bar(k, i).first;
      const bool flat = k.still.next(r, capacity);
      ring.index = k.index;
      const stddev::State f = sums_of(ring);
      k.sum = f.sum;
      k.sum_sq = f.sum_sq;
      const stddev::Moments<double> m = stddev::variance_of(k.sum, k.sum_sq, multiplier);
      o[i] = stddev::deviation_of(m.deviation, flat) * kAnnualise;
      return k;
    };
    const auto earlier = [=](std::int64_t i) {
      std::uint64_t at = first + capacity - static_cast<std::uint64_t>(-i);
      if (at >= capacity) at -= capacity;
      return std::fabs(vals[at]);
    };
    const auto size = [](const auto& y) { return numeric::abs(y[0]); };
    const auto magnitude = window_watch::of(size, std::array<const double*, 1>{returns}, earlier, 0);
    c = window_watch::run(c, s.stddev_state.watch, capacity, len, magnitude, plain, careful);
  }
  ring.resume_at(c.index);
  s.prev_real = prev;
  s.stddev_state.sum = c.sum;
  s.stddev_state.sum_sq = c.sum_sq;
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
