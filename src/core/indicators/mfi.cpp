#include "indicators/mfi.hpp"

#include <array>
#include <bit>
#include <vector>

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
void run(IndicatorState& s, const indicator_types::Inputs<4>& bars, std::span<double> out, std::span<double> tp) {
  using numeric::v2d;
  using numeric::v2m;
  const double *const high = bars[0].data(), *const low = bars[1].data(), *const close = bars[2].data(),
               *const volume = bars[3].data();
  s.find_ages();
  // The rings stay where they are; the running values go from bar to bar
  // by value (`Running`), in registers: where a call could reach them, each
  // would be stored and loaded again around every output.
  double* const positive = s.buffer.vals[0].data();
  double* const negative = s.buffer.vals[1].data();
  const std::uint64_t p = s.buffer.capacity;
  const std::uint64_t first = s.buffer.index;  // the slot of bar −p
  struct Running {
    v2d sums;
    v2m ages;
    double prev_tp;
    std::uint64_t i;  // the ring's oldest slot
  };
  const std::int64_t w = static_cast<std::int64_t>(p);
  const v2m window = {w, w}, one = {1, 1};
  const v2d zero = {0.0, 0.0};
  double* const cells = out.data();
  double* const tps = tp.data();
  const bool emit_tp = !tp.empty();
  // Bar t; where `fresh`, the sums taken afresh from the ring after it.
  const auto step = [=](Running x, std::size_t t, bool fresh) __attribute__((always_inline)) {
    const double price = typprice::Member::value(high[t], low[t], close[t]);
    const Flows<double> fl = flows(price, x.prev_tp, volume[t]);
    const v2d f = {fl.positive, fl.negative};
    x.sums = move_sum(x.sums, f, v2d{positive[x.i], negative[x.i]});
    positive[x.i] = f[0];
    negative[x.i] = f[1];
    x.i = x.i + 1 == p ? 0 : x.i + 1;
    if (fresh) [[unlikely]] {
      double pos = 0.0, neg = 0.0;
      for (std::uint64_t k = 0, j = x.i; k < p; ++k, j = j + 1 == p ? 0 : j + 1) {
        pos = pos + positive[j];
        neg = neg + negative[j];
      }
      x.sums = v2d{pos, neg};
    }
    x.ages = (x.ages + one) & ~(f != zero);
    const v2m in = x.ages < window;  // per side: its window holds a flow
    cells[t] = window_age::bits(in & ~std::bit_cast<v2m>(x.sums)) == 3
                   ? index(x.sums[0], x.sums[1])
                   : value(x.sums[0], x.sums[1], in[0] != 0, in[1] != 0);
    if (emit_tp) tps[t] = price;
    x.prev_tp = price;
    return x;
  };
  const auto plain = [=](Running x, std::size_t from, std::size_t to) {
    for (std::size_t t = from; t < to; ++t) x = step(x, t, false);
    return x;
  };
  const auto careful = [=](Running x, std::size_t t) { return step(x, t, true); };
  const auto magnitude_of = watched_flows(s, high, low, close, volume);
  const Running now = window_watch::run(
      Running{{s.pos_sum, s.neg_sum},
              {static_cast<std::int64_t>(s.pos_age), static_cast<std::int64_t>(s.neg_age)},
              s.typprice,
              first},
      s.watch, p, out.size(), magnitude_of, plain, careful);
  if (!out.empty()) {
    s.buffer.resume_at(now.i);
    s.typprice = now.prev_tp;
  }
  s.pos_sum = now.sums[0];
  s.neg_sum = now.sums[1];
  s.pos_age = static_cast<double>(now.ages[0]);
  s.neg_age = static_cast<double>(now.ages[1]);
}

}  // namespace

IndicatorState IndicatorState::init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period,
                                          std::span<double> typprice_window) {
  const auto& [high, low, close, volume] = inputs;
  const std::size_t n = high.size();
  const std::size_t first_cell = n - typprice_window.size();  // the bar of the window's first cell
  IndicatorState s{Buffer::new_ring(period), typprice::Member::value(high[0], low[0], close[0]), 0.0, 0.0,
                   window_age::kUnknown, window_age::kUnknown, {}};
  for (std::uint64_t i = 0; i < period; ++i) {
    const double tp = typprice::Member::value(high[i], low[i], close[i]);
    const Flows<double> f = flows(tp, s.typprice, volume[i]);
    s.buffer.push({f.positive, f.negative});
    s.pos_sum = s.pos_sum + f.positive;
    s.neg_sum = s.neg_sum + f.negative;
    s.typprice = tp;
    if (!typprice_window.empty() && i >= first_cell) typprice_window[i - first_cell] = tp;
  }
  s.watch = s.seeded();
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

window_watch::Watch IndicatorState::seeded() const {
  const std::uint64_t p = buffer.capacity;
  return window_watch::seeded(p, [&](std::int64_t k) {
    const std::uint64_t j = buffer.index + static_cast<std::uint64_t>(k);
    const std::uint64_t slot = j < p ? j : j - p;
    return magnitude(buffer.vals[0][slot], buffer.vals[1][slot]);
  });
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
