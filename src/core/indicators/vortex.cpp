#include "indicators/vortex.hpp"

#include <array>
#include <type_traits>
#include <vector>

#include "common.hpp"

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
  s.watch = window_watch::seeded(period, [&](std::int64_t k) { return magnitude(s.slot(static_cast<std::uint64_t>(k))); });
  return s;
}

namespace {

// The lines a run writes, bar j at index j (tr null where not asked for).
struct Cells {
  double* up;
  double* down;
  double* tr;
};

// What a run carries from bar to bar.
struct Carried {
  static constexpr bool scalar_sums = true;  // window_watch::ScalarSums
  Sums<double> s;
  double prev_low, prev_high, prev_close;
  std::uint64_t slot;  // the slot the next bar writes
};

// Takes bars 0 .. n − 1 into a warmed-up window, writing their cells. The
// window sums and the previous bar stay in locals for the whole run, going
// in and out of the watch by value: stepped through the state, they went to
// memory and back on every bar, on the chains that carry them. The watch
// reads the bars' magnitudes from the prices, and from the ring for the
// bars before the run; a bar after which the window holds nothing near the
// largest value its sums took in has them taken afresh from the ring, in
// the order the seed adds them.
void run(IndicatorState& st, std::span<const double> high_s, std::span<const double> low_s,
         std::span<const double> close_s, Cells cells) {
  const std::size_t n = high_s.size();
  if (n == 0) return;
  const double* const high = high_s.data();
  const double* const low = low_s.data();
  const double* const close = close_s.data();
  Ring& buffer = st.buffer;
  double* const ring_tr = buffer.vecs.first.data();
  Pair* const ring_vm = buffer.vecs.second.data();
  const std::uint64_t cap = buffer.capacity;
  const std::uint64_t first_slot = buffer.index;
  // Both lines of bar j, the two quotients in one division (each rounded
  // as alone).
  const auto put = [=](std::size_t j, const Sums<double>& s) __attribute__((always_inline)) {
    const numeric::v2d vi = numeric::v2d{s.up, s.down} / numeric::v2d{s.tr, s.tr};
    cells.up[j] = vi[0];
    cells.down[j] = vi[1];
  };
  // A bar but its lines, which a bar taking its window afresh forms only
  // once its sums are.
  const auto slide = [=](Carried& c, std::size_t j) __attribute__((always_inline)) {
    const Movement<double> in = movement(high[j], low[j], c.prev_close, c.prev_low, c.prev_high);
    const Pair old_vm = ring_vm[c.slot];
    const Movement<double> out{ring_tr[c.slot], old_vm[0], old_vm[1]};
    ring_tr[c.slot] = in.tr;
    ring_vm[c.slot] = pair(in.up, in.down);
    c.s.move(in, out);
    if (++c.slot == cap) c.slot = 0;
    c.prev_low = low[j];
    c.prev_high = high[j];
    c.prev_close = close[j];
    if (cells.tr != nullptr) cells.tr[j] = in.tr;
  };
  const auto plain = [=](Carried k, std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      slide(k, j);
      put(j, k.s);
    }
    return k;
  };
  // Bars [from, to), each taking its window afresh after it: a window of
  // three or fewer values does so at every bar, compiled per short span
  // (window_watch::by_span), its fresh sums straight-line code.
  const auto careful = [=](Carried k, std::size_t from, std::size_t to) {
    return window_watch::by_span(cap, [&](const auto span) __attribute__((always_inline)) {
      if constexpr (std::is_integral_v<decltype(span)>) {
        for (std::size_t j = from; j < to; ++j) {
          slide(k, j);
          // The ring from the oldest slot on: the bar's is the newest.
          k.s = fresh_sums(span, [&](std::uint64_t b) {
            const std::uint64_t at = k.slot + b < span ? k.slot + b : k.slot + b - span;
            const Pair vm = ring_vm[at];
            return Movement<double>{ring_tr[at], vm[0], vm[1]};
          });
          put(j, k.s);
        }
      } else {
        // A short window's ranges and movements carried from bar to bar in
        // registers: read back from the ring, each bar's sums waited on the
        // stores of the bar before, and nothing leaves a window summed
        // afresh. The ring is still written, for the bars after the stretch
        // and the state.
        constexpr std::uint64_t n = decltype(span)::value;
        // The slot of the b-th oldest value a bar keeps (the oldest leaves).
        const auto kept = [&](std::size_t b) {
          const std::uint64_t at = k.slot + 1 + b;
          return at < n ? at : at - n;
        };
        window_watch::ShortTerms<double, n> trs([&](std::size_t b) { return ring_tr[kept(b)]; });
        window_watch::ShortTerms<numeric::v2d, n> vms([&](std::size_t b) {
          const Pair vm = ring_vm[kept(b)];
          return numeric::v2d{vm[0], vm[1]};
        });
        for (std::size_t j = from; j < to; ++j) {
          const Movement<double> in = movement(high[j], low[j], k.prev_close, k.prev_low, k.prev_high);
          ring_tr[k.slot] = in.tr;
          ring_vm[k.slot] = pair(in.up, in.down);
          if (++k.slot == cap) k.slot = 0;
          k.prev_low = low[j];
          k.prev_high = high[j];
          k.prev_close = close[j];
          if (cells.tr != nullptr) cells.tr[j] = in.tr;
          const numeric::v2d vm = vms.sum(numeric::v2d{in.up, in.down}, numeric::v2d{0.0, 0.0});
          k.s = {trs.sum(in.tr, 0.0), vm[0], vm[1]};
          put(j, k.s);
        }
      }
      return k;
    });
  };
  const auto magnitudes = watched(st, high, low, close);
  Carried c{st.sums(), st.prev_low_high[0], st.prev_low_high[1], st.prev_close, first_slot};
  c = window_watch::run(c, st.watch, cap, n, magnitudes, plain, careful);
  buffer.resume_at(c.slot);
  st.set_sums(c.s);
  st.prev_low_high = pair(c.prev_low, c.prev_high);
  st.prev_close = c.prev_close;
}

}  // namespace

window_watch::Watch IndicatorState::own_watch() const {
  const std::uint64_t cap = buffer.capacity;
  return window_watch::seeded(cap, [&](std::int64_t k) {
    const std::uint64_t at = buffer.index + static_cast<std::uint64_t>(k);
    return magnitude(slot(at < cap ? at : at - cap));
  });
}

std::optional<std::string> IndicatorState::validate() const {
  return window_watch::read_check::check(watch, own_watch(),
                                         window_watch::read_check::any_nan(tr_sum, vm_sums[0], vm_sums[1]),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  if (!window_watch::read_check::complete(watch, own_watch(),
                                          window_watch::read_check::any_nan(tr_sum, vm_sums[0], vm_sums[1]),
                                          window_watch::read_check::Nan::stays))
    return;
  // Sums saved before their watch, taken afresh from the ring, the oldest slot first.
  const std::uint64_t cap = buffer.capacity;
  set_sums(fresh_sums(cap, [&](std::uint64_t b) {
    const std::uint64_t at = buffer.index + b < cap ? buffer.index + b : buffer.index + b - cap;
    return slot(at);
  }));
}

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
  run(result.state, tail(high), tail(low), tail(close), {up.data(), down.data(), with_tr ? tr.data() + p : nullptr});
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
  run(*this, high, low, close, {up.data(), down.data(), with_tr ? tr.data() : nullptr});
  indicator_types::Outputs outputs;
  outputs.reserve(3);
  outputs.push_back(std::move(up));
  outputs.push_back(std::move(down));
  outputs.push_back(std::move(tr));
  return outputs;
}

}  // namespace orvik::indicators::vortex
