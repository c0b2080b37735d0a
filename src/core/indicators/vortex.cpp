#include "indicators/vortex.hpp"

#include <array>
#include <vector>

#include "common.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::vortex {

using types::IndicatorError;

namespace {

bool tr_selected(indicator_types::OptionalOutputs flags) { return indicator_types::selected(flags, 0); }

Pair pair(double a, double b) {
  Pair p;
  p.set(0, a);
  p.set(1, b);
  return p;
}

}  // namespace

IndicatorState IndicatorState::make(std::uint64_t period, double high0, double low0, double close0) {
  IndicatorState s;
  s.buffer = Ring::create(period);
  s.vm_sums = Pair::zero();
  s.prev_low_high = pair(low0, high0);
  s.prev_close = close0;
  s.tr_sum = 0.0;
  return s;
}

IndicatorState IndicatorState::init_state(std::span<const double> high, std::span<const double> low,
                                          std::span<const double> close, std::uint64_t period,
                                          std::span<double> tr_out) {
  IndicatorState s = make(period, high[0], low[0], close[0]);
  for (std::size_t t = 1; s.buffer.count < s.buffer.capacity; ++t) {
    const Movement<double> m = movement(high[t], low[t], s.prev_close, s.prev_low_high[0], s.prev_low_high[1]);
    const Pair vm = pair(m.up, m.down);
    s.buffer.push(m.tr, vm);
    s.tr_sum = s.tr_sum + m.tr;
    s.vm_sums = s.vm_sums + vm;
    s.prev_low_high = pair(low[t], high[t]);
    s.prev_close = close[t];
    if (!tr_out.empty()) tr_out[t - 1] = m.tr;
  }
  return s;
}

namespace {

// The sums after the bar just written at `slot` whose leaving values `out`
// may be large beside it (window_refresh::suspect held on a series): each
// series' window, the ring from its oldest slot on, summed afresh where
// window_refresh::refresh takes it, else `s` moved.
Sums<double> move_or_refresh(const Ring& buffer, std::uint64_t slot, Sums<double> s, const Movement<double>& in,
                             const Movement<double>& out) {
  const std::uint64_t cap = buffer.capacity;
  std::array<std::vector<double>, 3> window;
  for (std::uint64_t k = 1; k <= cap; ++k) {
    const std::uint64_t at = slot + k < cap ? slot + k : slot + k - cap;
    window[0].push_back(buffer.vecs.first[at]);
    window[1].push_back(buffer.vecs.second[at][0]);
    window[2].push_back(buffer.vecs.second[at][1]);
  }
  Sums<double> fresh = s;
  if (window_refresh::refresh<3>({out.tr, out.up, out.down}, {window[0], window[1], window[2]},
                                 {&fresh.tr, &fresh.up, &fresh.down}))
    return fresh;
  s.move(in, out);
  return s;
}

// Takes bars 0 .. n − 1 into a warmed-up window; each(j, bar) receives bar
// j's outputs. The window sums and the previous bar stay in locals for the
// whole run: stepped through the state, they went to memory and back on every
// bar, on the chains that carry them.
template <class Each>
void run(IndicatorState& st, std::span<const double> high, std::span<const double> low,
         std::span<const double> close, Each&& each) {
  const std::size_t n = high.size();
  if (n == 0) return;
  Ring& buffer = st.buffer;
  Sums<double> s = st.sums();
  double prev_low = st.prev_low_high[0], prev_high = st.prev_low_high[1], prev_close = st.prev_close;
  std::uint64_t slot = buffer.index;
  for (std::size_t j = 0; j < n; ++j) {
    const Movement<double> in = movement(high[j], low[j], prev_close, prev_low, prev_high);
    const Pair old_vm = buffer.vecs.second[slot];
    const Movement<double> out{buffer.vecs.first[slot], old_vm[0], old_vm[1]};
    buffer.vecs.first[slot] = in.tr;
    buffer.vecs.second[slot] = pair(in.up, in.down);
    if (window_refresh::suspect(out.tr, in.tr) | window_refresh::suspect(out.up, in.up) |
        window_refresh::suspect(out.down, in.down)) [[unlikely]]
      s = move_or_refresh(buffer, slot, s, in, out);
    else
      s.move(in, out);
    if (++slot == buffer.capacity) slot = 0;
    prev_low = low[j];
    prev_high = high[j];
    prev_close = close[j];
    each(j, Bar{s.vi_up(), s.vi_down(), in.tr});
  }
  buffer.prev_idx = slot == 0 ? buffer.capacity - 1 : slot - 1;  // the last slot written
  buffer.index = slot;
  st.set_sums(s);
  st.prev_low_high = pair(prev_low, prev_high);
  st.prev_close = prev_close;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());
  const auto& [high, low, close] = inputs;
  const std::size_t n = high.size();
  const bool with_tr = tr_selected(flags);
  indicator_types::Line up(n - p - 1), down(n - p - 1), tr(with_tr ? n - 1 : 0);

  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::init_state(high, low, close, p, tr);
  const auto tail = [&](std::span<const double> x) { return x.subspan(p + 1); };
  run(result.state, tail(high), tail(low), tail(close), [&](std::size_t j, const Bar& b) {
    up[j] = b.vi_up;
    down[j] = b.vi_down;
    if (with_tr) tr[j + p] = b.tr;
  });
  result.outputs.push_back(std::move(up));
  result.outputs.push_back(std::move(down));
  result.outputs.push_back(std::move(tr));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const auto& [high, low, close] = inputs;
  const std::size_t m = high.size();
  const bool with_tr = tr_selected(flags);
  indicator_types::Line up(m), down(m), tr(with_tr ? m : 0);
  run(*this, high, low, close, [&](std::size_t j, const Bar& b) {
    up[j] = b.vi_up;
    down[j] = b.vi_down;
    if (with_tr) tr[j] = b.tr;
  });
  indicator_types::Outputs outputs;
  outputs.reserve(3);
  outputs.push_back(std::move(up));
  outputs.push_back(std::move(down));
  outputs.push_back(std::move(tr));
  return outputs;
}

}  // namespace orvik::indicators::vortex
