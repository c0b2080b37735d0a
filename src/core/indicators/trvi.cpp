#include "indicators/trvi.hpp"

#include <algorithm>
#include <vector>

#include "fault.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::trvi {

using types::IndicatorError;

namespace {

// The state's running values in locals for a loop.
struct Running {
  double* vals;
  std::uint64_t capacity, index, prev;
  double e, prev_close;
};

// Bars [from, to) of the run; tr_out and ema_out are indexed from their
// first bar, tr_from and ema_from.
template <bool Tr, bool Ema>
void bars(const indicator_types::Inputs<kInputs>& in, Running& r, double a, double b, std::size_t from,
          std::size_t to, double* trvi_out, double* tr_out, std::size_t tr_from, double* ema_out,
          std::size_t ema_from) {
  const auto& [high, low, close] = in;
  for (std::size_t i = from; i < to; ++i) {
    const double tr = tr::true_range(high[i], low[i], r.prev_close);
    trvi_out[i] = step(r.e, tr, r.vals[r.index], cvi::price_unit(close[i]), a, b);
    r.vals[r.index] = r.e;
    r.prev = r.index;
    if (++r.index == r.capacity) r.index = 0;
    if constexpr (Tr) tr_out[i - tr_from] = tr;
    if constexpr (Ema) ema_out[i - ema_from] = r.e;
    r.prev_close = close[i];
  }
}

}  // namespace

State State::init_state(const indicator_types::Inputs<kInputs>& inputs, std::uint64_t p, std::span<double> tr_out,
                        std::span<double> ema_out) {
  const auto& [high, low, close] = inputs;
  const std::size_t n = high.size();
  ORVIK_ASSERT(p >= 1 && common::sat_mul(p, 2) - 1 <= n && low.size() >= n && close.size() >= n,
               "true range volatility seeded without 2p − 1 bars");
  ORVIK_ASSERT(tr_out.size() < n && ema_out.size() < n, "true range volatility line longer than its bars");
  const auto [a, b] = ema::multipliers(p);
  State s{Buffer<double>::new_ring(p), close[0]};
  // Bar j's cell of a line of L cells ending at bar n − 1 is j − (n − L).
  const std::size_t tr_first = n - tr_out.size(), ema_first = n - ema_out.size();
  double e = 0.0;
  for (std::size_t j = 1; j + 1 < 2 * p; ++j) {
    const double tr = tr::true_range(high[j], low[j], s.prev_close);
    if (j == 1) e = tr;  // the first average starts from its own true range
    e = ema::smooth(e, b, tr, a);
    s.buffer.push(e);
    if (j >= tr_first) tr_out[j - tr_first] = tr;
    if (j >= ema_first) ema_out[j - ema_first] = e;
    s.prev_close = close[j];
  }
  return s;
}

void cycle(const indicator_types::Inputs<kInputs>& in, State& s, const ema::Multipliers& m,
           std::span<double> trvi_out, std::span<double> tr_out, std::span<double> ema_out) {
  const std::size_t run = trvi_out.size();
  ORVIK_ASSERT(tr_out.size() <= run && ema_out.size() <= run, "true range volatility line longer than its run");
  Running r{s.buffer.vals.data(), s.buffer.capacity, s.buffer.index, s.buffer.prev_idx,
            s.buffer.vals[s.buffer.prev_idx], s.prev_close};
  const auto [a, b] = m;
  // A line's first bar; an unselected line has none.
  const std::size_t tr_from = tr_out.empty() ? run : run - tr_out.size();
  const std::size_t ema_from = ema_out.empty() ? run : run - ema_out.size();
  const std::size_t first = std::min(tr_from, ema_from), second = std::max(tr_from, ema_from);
  double *t = tr_out.data(), *e = ema_out.data(), *out = trvi_out.data();
  // The loop is chosen per stretch, so a stretch writing trvi alone (the common
  // case: the whole run) tests nothing per bar. The running values and the series
  // are the body's own locals: reached through the captures they would be stored
  // and reloaded around every output.
  numeric::fma_chain::flattened([&] {
    const indicator_types::Inputs<kInputs> x = in;
    Running q = r;
    bars<false, false>(x, q, a, b, 0, first, out, t, tr_from, e, ema_from);
    if (tr_from < ema_from) bars<true, false>(x, q, a, b, first, second, out, t, tr_from, e, ema_from);
    else bars<false, true>(x, q, a, b, first, second, out, t, tr_from, e, ema_from);
    bars<true, true>(x, q, a, b, second, run, out, t, tr_from, e, ema_from);
    r = q;
  });
  s.buffer.index = r.index;
  s.buffer.prev_idx = r.prev;
  s.prev_close = r.prev_close;
}

std::array<std::size_t, 3> lengths(std::size_t n, std::uint64_t p, indicator_types::OptionalOutputs flags) {
  return {n - (2 * p - 1), indicator_types::selected(flags, 0) ? n - 1 : 0,
          indicator_types::selected(flags, 1) ? n - p - 1 : 0};
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());
  const std::uint64_t p = common::to_count(options[0]);
  const std::size_t n = inputs[0].size();
  const auto len = lengths(n, p, flags);

  indicator_types::Outputs outputs(3);
  for (std::size_t k = 0; k < 3; ++k) outputs[k].resize(len[k]);
  State s = State::init_state(inputs, p, outputs[kTr], outputs[kEma]);
  const ema::Multipliers m = ema::multipliers(p);
  const std::size_t warm = 2 * p - 1, run = len[kTrvi];
  // The optional lines' cells of bars 2p − 1 .. n − 1: their last `run`
  // cells, or all of ema when it is shorter (p = 1).
  auto tail = [run](indicator_types::Line& line) { return std::span<double>(line).last(std::min(run, line.size())); };
  cycle(tr::from_bar(inputs, warm), s, m, outputs[kTrvi], tail(outputs[kTr]), tail(outputs[kEma]));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = std::move(outputs);
  result.state = {std::move(s), m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Outputs outputs(3);
  outputs[kTrvi].resize(k);
  if (indicator_types::selected(flags, 0)) outputs[kTr].resize(k);
  if (indicator_types::selected(flags, 1)) outputs[kEma].resize(k);
  cycle(inputs, state, multiplier, outputs[kTrvi], outputs[kTr], outputs[kEma]);
  return outputs;
}

std::optional<std::string> State::validate() const {
  return buffer.ring_fault("buffer");
}

}  // namespace orvik::indicators::trvi
