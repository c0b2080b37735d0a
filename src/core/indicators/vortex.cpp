#include "indicators/vortex.hpp"

#include <algorithm>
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
  // The window's magnitudes as the bars enter it, for the watch to read in
  // fours (three more slots, never read, past the newest): read through a
  // call a slot, from the ring, they cost an option lane's seed as much
  // again as its bars.
  std::vector<double> magnitudes(period + 3, 0.0);
  double tr_sum = 0.0;
  Pair vm_sums = Pair::zero();
  for (std::size_t t = 1; t <= period; ++t) {
    const Movement<double> m = movement(high[t], low[t], close[t - 1], low[t - 1], high[t - 1]);
    const Pair vm = pair(m.up, m.down);
    s.buffer.push(m.tr, vm);
    tr_sum = tr_sum + m.tr;
    vm_sums = vm_sums + vm;
    magnitudes[t - 1] = magnitude(m);
    if (!tr_out.empty()) tr_out[t - 1] = m.tr;
  }
  s.tr_sum = tr_sum;
  s.vm_sums = vm_sums;
  s.prev_low_high = pair(low[period], high[period]);
  s.prev_close = close[period];
  // Bar i of the seed (1 − period .. 0) at magnitudes[i + period − 1].
  const auto seen = window_watch::of([](const auto& x) { return x[0]; }, magnitudes.data() + period - 1);
  s.watch = window_watch::seeded(period, window_watch::source_of(seen));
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
};

// Takes bars 0 .. n − 1 into a warmed-up window, writing their cells; the
// series reach `before` bars back before the run (the one-series call's
// warm-up, none in a batch). The window sums and the previous bar stay in
// locals for the whole run, going in and out of the watch by value: stepped
// through the state, they went to memory and back on every bar, on the
// chains that carry them. A bar's leaving range and movements are formed
// again from the prices where the series reach them, else read from the
// ring, which the loop leaves as it was until the run is over: so the loop
// writes nothing a later bar reads but what it carries, and runs each chunk
// before the watch decides it (Order::after), finding the scale of what it
// takes in as it goes. Read ahead, the decision read five series cold
// before the loop read them again. A bar after which the window holds
// nothing near the largest value its sums took in has them taken afresh, in
// the order the seed adds them.
void run(IndicatorState& st, std::span<const double> high_s, std::span<const double> low_s,
         std::span<const double> close_s, Cells cells, std::size_t before) {
  const std::size_t n = high_s.size();
  if (n == 0) return;
  const double* const high = high_s.data();
  const double* const low = low_s.data();
  const double* const close = close_s.data();
  const Ring& buffer = st.buffer;
  const double* const ring_tr = buffer.vecs.first.data();
  const Pair* const ring_vm = buffer.vecs.second.data();
  const std::uint64_t cap = buffer.capacity;
  const std::uint64_t first_slot = buffer.index;
  const double prev_close0 = st.prev_close, prev_low0 = st.prev_low_high[0], prev_high0 = st.prev_low_high[1];
  // The first bar whose range and movements the series reach, and the first
  // whose leaving bar is one.
  const std::ptrdiff_t first = 1 - static_cast<std::ptrdiff_t>(before);
  const std::size_t head =
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(cap) + first, 0));
  // Bar i's range and movements, where the series reach it.
  const auto formed = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
    return movement(high[i], low[i], close[i - 1], low[i - 1], high[i - 1]);
  };
  // Bar i's, for any i from −cap on: bar 0 against the bar carried in,
  // the bars before the run from the ring.
  const auto term = [=](std::ptrdiff_t i) {
    if (i >= first) return formed(i);
    if (i == 0) return movement(high[0], low[0], prev_close0, prev_low0, prev_high0);
    const std::uint64_t at = window_age::slot_back(first_slot, cap, static_cast<std::uint64_t>(-i) - 1);
    const Pair vm = ring_vm[at];
    return Movement<double>{ring_tr[at], vm[0], vm[1]};
  };
  // Both lines of bar j, the two quotients in one division (each rounded
  // as alone).
  const auto put = [=](std::size_t j, const Sums<double>& s) __attribute__((always_inline)) {
    const numeric::v2d vi = numeric::v2d{s.up, s.down} / numeric::v2d{s.tr, s.tr};
    cells.up[j] = vi[0];
    cells.down[j] = vi[1];
  };
  // Bar j's own range and movements, the previous bar moved on to it.
  const auto enter = [=](Carried& c, std::size_t j) __attribute__((always_inline)) {
    const Movement<double> in = movement(high[j], low[j], c.prev_close, c.prev_low, c.prev_high);
    c.prev_low = low[j];
    c.prev_high = high[j];
    c.prev_close = close[j];
    if (cells.tr != nullptr) cells.tr[j] = in.tr;
    return in;
  };
  // The ranges and movements of bars i .. i + 3, where the series reach them.
  const auto four = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
    using numeric::Quad;
    return movement(Quad::load(high + i), Quad::load(low + i), Quad::load(close + i - 1), Quad::load(low + i - 1),
                    Quad::load(high + i - 1));
  };
  // The cells of bars j .. j + 3, their sums after each: four quotients to
  // a division.
  const auto put_four = [=](std::size_t j, const numeric::Quad& in_tr, const std::array<double, 4>& tr,
                            const std::array<double, 4>& up, const std::array<double, 4>& down)
                            __attribute__((always_inline)) {
    const numeric::Quad trs = numeric::quad_of(tr);
    (numeric::quad_of(up) / trs).store(cells.up + j);
    (numeric::quad_of(down) / trs).store(cells.down + j);
    if (cells.tr != nullptr) in_tr.store(cells.tr + j);
  };
  const auto plain = [=]<class... Seen>(Carried k, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling scaling;
    const std::size_t mid = std::clamp(head, from, to);
    for (std::size_t j = from; j < mid; ++j) {
      const Movement<double> in = enter(k, j);
      if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
      k.s.move(in, term(static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(cap)));
      put(j, k.s);
    }
    // Four bars at a time where the series reach their leaving bars: the
    // ranges and movements entering and leaving, their differences, the
    // quotients and the cells four bars to an operation, only the sums'
    // additions bar by bar (each bar's as `move` adds it). A bar at a time,
    // the loop spent its time forming the bars' terms beside a chain of
    // three additions, and one of the true ranges' selects became a branch
    // taken at random on a walk.
    std::size_t j = mid;
    for (; j + 4 <= to; j += 4) {
      using numeric::Quad;
      const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(j), o = i - static_cast<std::ptrdiff_t>(cap);
      const Movement<Quad> in = four(i), out = four(o);
      if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
      const Quad dtr = in.tr - out.tr, dup = in.up - out.up, ddown = in.down - out.down;
      std::array<double, 4> tr, up, down;
      window_watch::each_index<4>([&](const auto b) __attribute__((always_inline)) {
        k.s.tr = k.s.tr + dtr[b];
        k.s.up = k.s.up + dup[b];
        k.s.down = k.s.down + ddown[b];
        tr[b] = k.s.tr;
        up[b] = k.s.up;
        down[b] = k.s.down;
      });
      put_four(j, in.tr, tr, up, down);
    }
    if (j > mid) {
      k.prev_low = low[j - 1];
      k.prev_high = high[j - 1];
      k.prev_close = close[j - 1];
    }
    for (; j < to; ++j) {
      const Movement<double> in = enter(k, j);
      if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
      k.s.move(in, formed(static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(cap)));
      put(j, k.s);
    }
    (seen.set(0, scaling.scale()), ...);
    return k;
  };
  // Bars [from, to), each taking its window afresh after it: a window of
  // three or fewer values does so at every bar, compiled per short span
  // (window_watch::by_span), its fresh sums straight-line code.
  const auto careful = [=]<class... Seen>(Carried k, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling scaling;
    k = window_watch::by_span(cap, [&](const auto span) __attribute__((always_inline)) {
      if constexpr (std::is_integral_v<decltype(span)>) {
        for (std::size_t j = from; j < to; ++j) {
          const Movement<double> in = enter(k, j);
          if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
          // The window from its oldest bar on: the bar's is the newest.
          const std::ptrdiff_t oldest = static_cast<std::ptrdiff_t>(j) + 1 - static_cast<std::ptrdiff_t>(span);
          k.s = fresh_sums(span, [&](std::uint64_t b) {
            return b + 1 == span ? in : term(oldest + static_cast<std::ptrdiff_t>(b));
          });
          put(j, k.s);
        }
      } else {
        // A short window's ranges and movements carried from bar to bar in
        // registers: nothing leaves a window summed afresh.
        constexpr std::uint64_t w = decltype(span)::value;
        const std::ptrdiff_t oldest = static_cast<std::ptrdiff_t>(from) + 1 - static_cast<std::ptrdiff_t>(w);
        window_watch::ShortTerms<double, w> trs(
            [&](std::size_t b) { return term(oldest + static_cast<std::ptrdiff_t>(b)).tr; });
        window_watch::ShortTerms<numeric::v2d, w> vms([&](std::size_t b) {
          const Movement<double> m = term(oldest + static_cast<std::ptrdiff_t>(b));
          return numeric::v2d{m.up, m.down};
        });
        const auto bar = [&](std::size_t j) __attribute__((always_inline)) {
          const Movement<double> in = enter(k, j);
          if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
          const numeric::v2d vm = vms.sum(numeric::v2d{in.up, in.down}, numeric::v2d{0.0, 0.0});
          k.s = {trs.sum(in.tr, 0.0), vm[0], vm[1]};
          put(j, k.s);
        };
        // Four bars at a time where the series reach them, as the plain
        // loop: a bar at a time, one of the true range's selects became a
        // branch taken at random.
        const std::size_t lead = std::clamp(static_cast<std::size_t>(std::max<std::ptrdiff_t>(first, 0)), from, to);
        std::size_t j = from;
        for (; j < lead; ++j) bar(j);
        for (; j + 4 <= to; j += 4) {
          const Movement<numeric::Quad> in = four(static_cast<std::ptrdiff_t>(j));
          if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
          std::array<double, 4> tr, up, down;
          window_watch::each_index<4>([&](const auto b) __attribute__((always_inline)) {
            const numeric::v2d vm = vms.sum(numeric::v2d{in.up[b], in.down[b]}, numeric::v2d{0.0, 0.0});
            tr[b] = trs.sum(in.tr[b], 0.0);
            up[b] = vm[0];
            down[b] = vm[1];
          });
          k.s = {tr[3], up[3], down[3]};
          put_four(j, in.tr, tr, up, down);
        }
        if (j > lead) {
          k.prev_low = low[j - 1];
          k.prev_high = high[j - 1];
          k.prev_close = close[j - 1];
        }
        for (; j < to; ++j) bar(j);
      }
      return k;
    });
    (seen.set(0, scaling.scale()), ...);
    return k;
  };
  const auto magnitudes = watched(st, high, low, close);
  Carried c{st.sums(), prev_low0, prev_high0, prev_close0};
  c = window_watch::run<window_watch::Order::after>(c, st.watch, cap, n, magnitudes, plain, careful);
  // The ring takes the run's last bars (all of them where fewer than the
  // window) in the slots the step would have written them to.
  Ring& ring = st.buffer;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(cap, n));
  std::uint64_t slot = (first_slot + (n - kept) % cap) % cap;
  for (std::size_t i = n - kept; i < n; ++i) {
    const Movement<double> m = term(static_cast<std::ptrdiff_t>(i));
    ring.vecs.first[slot] = m.tr;
    ring.vecs.second[slot] = pair(m.up, m.down);
    if (++slot == cap) slot = 0;
  }
  ring.resume_at(slot);
  st.set_sums(c.s);
  st.prev_low_high = pair(c.prev_low, c.prev_high);
  st.prev_close = c.prev_close;
}

}  // namespace

void run_bars(IndicatorState& st, std::span<const double> high, std::span<const double> low,
              std::span<const double> close, double* up, double* down, double* tr) {
  run(st, high, low, close, {up, down, tr}, 0);
}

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
  run(result.state, tail(high), tail(low), tail(close), {up.data(), down.data(), with_tr ? tr.data() + p : nullptr},
      p + 1);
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
  run(*this, high, low, close, {up.data(), down.data(), with_tr ? tr.data() : nullptr}, 0);
  indicator_types::Outputs outputs;
  outputs.reserve(3);
  outputs.push_back(std::move(up));
  outputs.push_back(std::move(down));
  outputs.push_back(std::move(tr));
  return outputs;
}

}  // namespace orvik::indicators::vortex
