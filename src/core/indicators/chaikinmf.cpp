#include "indicators/chaikinmf.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "indicators/flow_rows.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::chaikinmf {

using types::IndicatorError;

namespace {

// out[i] = the money flow after bar i of `bars`.
//
// One pass, the plain quotient: a window left without a traded bar has its
// sums taken afresh by the watch (both exactly 0, window_watch.hpp; or they
// are 0 already, having taken in nothing else since), so its quotient is the
// exact one (0 / 0), and the ages of window_age.hpp need not be followed.
//
// The bars' pairs and what they put into the sums are formed a block at a
// time, four bars to an operation, into rows the loop and the watch both
// read (flow_rows.hpp); the ring takes the last p pairs after the run.
void run(IndicatorState& s, const indicator_types::Inputs<4>& bars, std::span<double> out) {
  using numeric::Quad;
  const double *const high = bars[0].data(), *const low = bars[1].data(), *const close = bars[2].data(),
               *const volume = bars[3].data();
  const std::uint64_t p = s.buffer.capacity;
  const std::uint64_t first = s.buffer.index;  // the slot of bar −p
  Pair* const vals = s.buffer.vals.data();
  const std::size_t n = out.size();
  const std::size_t block = flow_rows::block_of(p, n);
  const auto pairs = flow_rows::cells<Pair>(p + block);
  const auto magnitudes = flow_rows::cells<double>(p + block);
  for (std::uint64_t k = 0, j = first; k < p; ++k, j = j + 1 == p ? 0 : j + 1) {
    pairs[k] = vals[j];
    magnitudes[k] = magnitude(vals[j][0], vals[j][1]);
  }
  Pair sums = s.sums;
  std::size_t t0 = 0, len = 0;
  for (;;) {
    len = std::min(block, n - t0);
    Pair* const row = pairs.get();
    double* const m = magnitudes.get() + p;
    std::size_t k = 0;
    for (; k + 4 <= len; k += 4) {
      const std::size_t i = t0 + k;
      const Quad v = Quad::load(volume + i);
      const Quad mfv = money_flow_volume(Quad::load(high + i), Quad::load(low + i), Quad::load(close + i), v);
      flow_rows::store_pairs(mfv, v, row + p + k);
      magnitude(mfv, v).store(m + k);
    }
    for (; k < len; ++k) {
      const std::size_t i = t0 + k;
      const double mfv = money_flow_volume(high[i], low[i], close[i], volume[i]);
      row[p + k] = make_pair(mfv, volume[i]);
      m[k] = magnitude(mfv, volume[i]);
    }
    // Each bar's sums go to cell i, its leaving pair, which no later bar
    // reads: the quotients are formed after the loop, four at a time.
    const auto plain = [=](Pair x, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        x = move_sum(x, row[p + i], row[i]);
        row[i] = x;
      }
      return x;
    };
    // Bars [from, to), each with its window taken afresh in place of its
    // slide (the window after bar i: cells i + 1 .. i + p); compiled per
    // short span (window_watch::by_span), a straight line.
    const auto careful = [=](Pair x, std::size_t from, std::size_t to) {
      return window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
        for (std::size_t i = from; i < to; ++i) {
          Pair sum = Pair::zero();
          window_watch::afresh_each(0, span, [&](std::uint64_t j) { sum = sum + row[i + 1 + j]; });
          x = sum;
          row[i] = x;
        }
        return x;
      });
    };
    sums = window_watch::run(sums, s.watch, p, len, window_watch::Values{m}, plain, careful);
    flow_rows::each_value(row, len, out.data() + t0,
                          [](const auto& mfv_sum, const auto& volume_sum) { return value(mfv_sum, volume_sum); });
    if (t0 + len == n) break;
    flow_rows::slide(row, p, len);
    flow_rows::slide(magnitudes.get(), p, len);
    t0 += len;
  }
  s.sums = sums;
  if (n != 0) {
    // The window after the run, oldest first, from the slot the one-series
    // step would have left oldest.
    s.buffer.resume_at((first + n % p) % p);
    for (std::uint64_t k = 0, j = s.buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1) vals[j] = pairs[len + k];
  }
  s.traded_age = 0.0;  // not followed: see above
}

}  // namespace

IndicatorState IndicatorState::init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period) {
  const auto& [high, low, close, volume] = inputs;
  IndicatorState s{Ring::new_ring(period), Pair::zero(), window_age::kUnknown, {}};
  // The pairs and their magnitudes four bars to an operation, straight into
  // the ring's slots (a new ring fills from slot 0), the sums then taken
  // oldest first as the pushes took them: a bar's division alone was most of
  // a seed, and every lane of a batch seeds one.
  const auto m = flow_rows::cells<double>(std::max<std::uint64_t>(period, 1));
  using numeric::Quad;
  Pair* const slots = s.buffer.vals.data();
  std::uint64_t i = 0;
  for (; i + 4 <= period; i += 4) {
    const Quad v = Quad::load(volume.data() + i);
    const Quad mfv =
        money_flow_volume(Quad::load(high.data() + i), Quad::load(low.data() + i), Quad::load(close.data() + i), v);
    flow_rows::store_pairs(mfv, v, slots + i);
    magnitude(mfv, v).store(m.get() + i);
  }
  for (; i < period; ++i) {
    const double mfv = money_flow_volume(high[i], low[i], close[i], volume[i]);
    slots[i] = make_pair(mfv, volume[i]);
    m[i] = magnitude(mfv, volume[i]);
  }
  for (i = 0; i < period; ++i) s.sums = s.sums + slots[i];
  if (period > 0) {
    s.buffer.resume_at(0);
    s.buffer.count = period;
  }
  s.watch = window_watch::seeded(period, window_watch::Source::of_values(m.get() + (period == 0 ? 0 : period - 1)));
  return s;
}

Pair IndicatorState::afresh() const {
  const std::uint64_t p = buffer.capacity;
  Pair sum = Pair::zero();
  for (std::uint64_t k = 0, j = buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1) sum = sum + buffer.vals[j];
  return sum;
}

// The ring's magnitudes written out oldest first and read as a series: read
// through a call a bar, every question of the seed's decision went through
// the ring's slots again, which cost a batch of long windows over a short
// run more than its run.
window_watch::Watch IndicatorState::seeded() const {
  const std::uint64_t p = buffer.capacity;
  const auto m = flow_rows::cells<double>(std::max<std::uint64_t>(p, 1));
  for (std::uint64_t k = 0, j = buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1)
    m[k] = magnitude(buffer.vals[j][0], buffer.vals[j][1]);
  return window_watch::seeded(p, window_watch::Source::of_values(m.get() + (p == 0 ? 0 : p - 1)));
}

void IndicatorState::json_complete() {
  // Sums saved before their watch are taken afresh from the ring, so that a
  // window of zeros is exactly 0 and no residue of bars long gone stays.
  if (window_watch::read_check::complete(watch, seeded(), window_watch::read_check::any_nan(sums[0], sums[1]),
                                         window_watch::read_check::Nan::stays))
    sums = afresh();
}

std::optional<std::string> IndicatorState::validate() const {
  if (buffer.vals.size() != buffer.capacity)
    return "invalid state: `buffer` holds " + std::to_string(buffer.vals.size()) + " pairs, expected its capacity " +
           std::to_string(buffer.capacity);
  if (buffer.count != buffer.capacity)
    return "invalid state: `buffer` count " + std::to_string(buffer.count) + " is not its capacity " +
           std::to_string(buffer.capacity);
  return window_watch::read_check::check(watch, seeded(), window_watch::read_check::any_nan(sums[0], sums[1]),
                                         window_watch::read_check::Nan::stays);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());

  const std::size_t n = inputs[0].size();
  indicator_types::Line out(n - p);
  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::init_state(inputs, p);
  run(result.state, {inputs[0].subspan(p), inputs[1].subspan(p), inputs[2].subspan(p), inputs[3].subspan(p)}, out);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  run(*this, inputs, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::chaikinmf
