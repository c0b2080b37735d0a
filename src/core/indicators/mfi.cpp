#include "indicators/mfi.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "indicators/flow_rows.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::mfi {

using types::IndicatorError;

namespace {

// out[i] = the index after bar i of `bars`; its typical price into tp[i]
// when tp is not empty.
//
// Both sides of a bar in one pair of lanes: its flows (flows()), the sums
// (move_sum), and the ages of the newest flow on each side
// (window_age.hpp) in integer lanes and masks, not branches, for which side
// a bar's flow took is a coin toss. One test of the pair's masks tells an
// ordinary window (both sides hold a flow, neither sum has its sign bit set)
// from one that takes the exact value. A bar after which the sums are taken
// afresh (window_watch.hpp) has its index from the fresh sums.
// Not the asset lanes' loop: their pairs hold two assets; the pair of sides keeps this one's speed.
//
// The bars' typical prices, flows and what they put into the sums are
// formed a block at a time, four bars to an operation, into rows the loop
// and the watch both read (flow_rows.hpp); the ring takes the last p flows
// after the run.
void run(IndicatorState& s, const indicator_types::Inputs<4>& bars, std::span<double> out, std::span<double> tp) {
  using numeric::Quad;
  using numeric::v2d;
  using numeric::v2m;
  const double *const high = bars[0].data(), *const low = bars[1].data(), *const close = bars[2].data(),
               *const volume = bars[3].data();
  s.find_ages();
  double* const positive = s.buffer.vals[0].data();
  double* const negative = s.buffer.vals[1].data();
  const std::uint64_t p = s.buffer.capacity;
  const std::uint64_t first = s.buffer.index;  // the slot of bar −p
  const std::size_t n = out.size();
  const std::size_t block = flow_rows::block_of(p, n);
  // Cell p + i: bar i's flows (positive, negative); cells 0 .. p − 1 the
  // window before the block.
  const auto flows_row = flow_rows::cells<numeric::Lanes<2>>(p + block);
  const auto magnitudes = flow_rows::cells<double>(p + block);
  for (std::uint64_t k = 0, j = first; k < p; ++k, j = j + 1 == p ? 0 : j + 1) {
    flows_row[k].p[0] = v2d{positive[j], negative[j]};
    magnitudes[k] = magnitude(positive[j], negative[j]);
  }
  // The running values go from bar to bar by value (`Running`), in
  // registers: where a call could reach them, each would be stored and
  // loaded again around every output.
  struct Running {
    v2d sums;
    v2m ages;
  };
  const std::int64_t w = static_cast<std::int64_t>(p);
  const v2m window = {w, w}, one = {1, 1};
  const v2d zero = {0.0, 0.0};
  Running x{{s.pos_sum, s.neg_sum}, {static_cast<std::int64_t>(s.pos_age), static_cast<std::int64_t>(s.neg_age)}};
  double before = s.typprice;  // of the bar before the block's first
  std::size_t t0 = 0, len = 0;
  for (;;) {
    len = std::min(block, n - t0);
    numeric::Lanes<2>* const row = flows_row.get();
    double* const m = magnitudes.get() + p;
    double* const tps = tp.empty() ? nullptr : tp.data() + t0;
    std::size_t k = 0;
    for (; k + 4 <= len; k += 4) {
      const std::size_t i = t0 + k;
      const Quad price = typprice::Member::value(Quad::load(high + i), Quad::load(low + i), Quad::load(close + i));
      const Flows<Quad> f = flows(price, shifted(before, price), Quad::load(volume + i));
      flow_rows::store_pairs(f.positive, f.negative, row + p + k);
      magnitude(f.positive, f.negative).store(m + k);
      if (tps != nullptr) price.store(tps + k);
      before = price[3];
    }
    for (; k < len; ++k) {
      const std::size_t i = t0 + k;
      const double price = typprice::Member::value(high[i], low[i], close[i]);
      const Flows<double> f = flows(price, before, volume[i]);
      row[p + k].p[0] = v2d{f.positive, f.negative};
      m[k] = magnitude(f.positive, f.negative);
      if (tps != nullptr) tps[k] = price;
      before = price;
    }
    // Bar t's ages, its sums moved or taken afresh. What its index reads of
    // them goes to cell t, its leaving flows, which no later bar reads: the
    // indexes are formed after the loop, four at a time.
    const auto finish = [=](Running r, std::size_t t, v2d f) __attribute__((always_inline)) {
      r.ages = (r.ages + one) & ~(f != zero);
      const v2m in = r.ages < window;  // per side: its window holds a flow
      // A side without a flow as exactly 0 (NaN where its sum is), both
      // sides at once: value() over the masks, without a branch on which
      // side a bar's flow took (a coin toss in a short window). An
      // ordinary window's sides are its sums, whose index value() gives.
      const v2m sums = std::bit_cast<v2m>(r.sums);
      row[t].p[0] = std::bit_cast<v2d>((in & sums) | (~in & std::bit_cast<v2m>(r.sums - r.sums)));
      return r;
    };
    const auto plain = [=](Running r, std::size_t from, std::size_t to) {
      for (std::size_t t = from; t < to; ++t) {
        const v2d f = row[p + t].p[0];
        r.sums = move_sum(r.sums, f, row[t].p[0]);
        r = finish(r, t, f);
      }
      return r;
    };
    // Bars [from, to), each with its window taken afresh in place of its
    // slide (the window after bar t: cells t + 1 .. t + p); compiled per
    // short span (window_watch::by_span), a straight line.
    const auto careful = [=](Running r, std::size_t from, std::size_t to) {
      return window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
        for (std::size_t t = from; t < to; ++t) {
          v2d sum = zero;
          window_watch::afresh_each(0, span, [&](std::uint64_t j) { sum = sum + row[t + 1 + j].p[0]; });
          r.sums = sum;
          r = finish(r, t, row[p + t].p[0]);
        }
        return r;
      });
    };
    x = window_watch::run(x, s.watch, p, len, window_watch::Values{m}, plain, careful);
    flow_rows::each_value(row, len, out.data() + t0, [](const auto& pos, const auto& neg) { return value(pos, neg); });
    if (t0 + len == n) break;
    flow_rows::slide(row, p, len);
    flow_rows::slide(magnitudes.get(), p, len);
    t0 += len;
  }
  if (n != 0) {
    // The window after the run, oldest first, from the slot the one-series
    // step would have left oldest.
    s.buffer.resume_at((first + n % p) % p);
    for (std::uint64_t k = 0, j = s.buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1) {
      positive[j] = flows_row[len + k].p[0][0];
      negative[j] = flows_row[len + k].p[0][1];
    }
    s.typprice = before;
  }
  s.pos_sum = x.sums[0];
  s.neg_sum = x.sums[1];
  s.pos_age = static_cast<double>(x.ages[0]);
  s.neg_age = static_cast<double>(x.ages[1]);
}

}  // namespace

IndicatorState IndicatorState::init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period,
                                          std::span<double> typprice_window) {
  const auto& [high, low, close, volume] = inputs;
  const std::size_t n = high.size();
  const std::size_t first_cell = n - typprice_window.size();  // the bar of the window's first cell
  IndicatorState s{Buffer::new_ring(period), typprice::Member::value(high[0], low[0], close[0]), 0.0, 0.0,
                   window_age::kUnknown, window_age::kUnknown, {}};
  // The flows and their magnitudes four bars to an operation, straight into
  // the new ring's slots (it fills from slot 0), the sums then taken oldest
  // first as the pushes took them: every lane of a batch seeds one.
  using numeric::Quad;
  const auto m = flow_rows::cells<double>(std::max<std::uint64_t>(period, 1));
  double* const positive = s.buffer.vals[0].data();
  double* const negative = s.buffer.vals[1].data();
  const auto keep = [&](std::uint64_t i, double tp) {
    if (!typprice_window.empty() && i >= first_cell) typprice_window[i - first_cell] = tp;
  };
  std::uint64_t i = 0;
  for (; i + 4 <= period; i += 4) {
    const Quad tp =
        typprice::Member::value(Quad::load(high.data() + i), Quad::load(low.data() + i), Quad::load(close.data() + i));
    const Flows<Quad> f = flows(tp, shifted(s.typprice, tp), Quad::load(volume.data() + i));
    f.positive.store(positive + i);
    f.negative.store(negative + i);
    magnitude(f.positive, f.negative).store(m.get() + i);
    for (std::uint64_t k = 0; k < 4; ++k) keep(i + k, tp[k]);
    s.typprice = tp[3];
  }
  for (; i < period; ++i) {
    const double tp = typprice::Member::value(high[i], low[i], close[i]);
    const Flows<double> f = flows(tp, s.typprice, volume[i]);
    positive[i] = f.positive;
    negative[i] = f.negative;
    m[i] = magnitude(f.positive, f.negative);
    keep(i, tp);
    s.typprice = tp;
  }
  for (i = 0; i < period; ++i) {
    s.pos_sum = s.pos_sum + positive[i];
    s.neg_sum = s.neg_sum + negative[i];
  }
  if (period > 0) {
    s.buffer.resume_at(0);
    s.buffer.count = period;
  }
  s.watch = window_watch::seeded(period, window_watch::Source::of_values(m.get() + (period == 0 ? 0 : period - 1)));
  return s;
}

std::array<double, 2> IndicatorState::afresh() const {
  const std::uint64_t p = buffer.capacity;
  std::array<double, 2> sums = {0.0, 0.0};
  for (std::uint64_t k = 0, j = buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1) {
    sums[0] = sums[0] + buffer.vals[0][j];
    sums[1] = sums[1] + buffer.vals[1][j];
  }
  return sums;
}

// The ring's magnitudes written out oldest first and read as a series: read
// through a call a bar, every question of the seed's decision went through
// the ring's slots again, which cost a batch of long windows over a short
// run more than its run.
window_watch::Watch IndicatorState::seeded() const {
  const std::uint64_t p = buffer.capacity;
  const auto m = flow_rows::cells<double>(std::max<std::uint64_t>(p, 1));
  for (std::uint64_t k = 0, j = buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1)
    m[k] = magnitude(buffer.vals[0][j], buffer.vals[1][j]);
  return window_watch::seeded(p, window_watch::Source::of_values(m.get() + (p == 0 ? 0 : p - 1)));
}

void IndicatorState::json_complete() {
  // Sums saved before their watch are taken afresh from the ring, so that no
  // residue of flows long gone stays.
  if (window_watch::read_check::complete(watch, seeded(), window_watch::read_check::any_nan(pos_sum, neg_sum),
                                         window_watch::read_check::Nan::stays)) {
    const std::array<double, 2> f = afresh();
    pos_sum = f[0];
    neg_sum = f[1];
  }
}

std::optional<std::string> IndicatorState::validate() const {
  if (!buffer.is_valid_ring())
    return "invalid state: `buffer` series hold " + std::to_string(buffer.vals[0].size()) + " and " +
           std::to_string(buffer.vals[1].size()) + " values, expected each to hold its capacity " +
           std::to_string(buffer.capacity);
  return window_watch::read_check::check(watch, seeded(), window_watch::read_check::any_nan(pos_sum, neg_sum),
                                         window_watch::read_check::Nan::stays);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());

  const std::size_t n = inputs[0].size();
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out.resize(2);
  out[0].resize(n - p);
  if (indicator_types::selected(flags, 0)) out[1].resize(n);
  result.state = IndicatorState::init_state(inputs, p, out[1]);
  const auto rest = [&](std::size_t k) { return inputs[k].subspan(p); };
  run(result.state, {rest(0), rest(1), rest(2), rest(3)}, out[0],
      out[1].empty() ? std::span<double>() : std::span<double>(out[1]).subspan(p));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out(2);
  out[0].resize(m);
  if (indicator_types::selected(flags, 0)) out[1].resize(m);
  run(*this, inputs, out[0], out[1]);
  return out;
}

}  // namespace orvik::indicators::mfi
