#include "indicators/vwma.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "common.hpp"
#include "numeric/lanes.hpp"
#include "indicators/running_window.hpp"

namespace orvik::indicators::vwma {

using types::IndicatorError;

State State::init_state(std::span<const double> close, std::span<const double> volume, std::uint64_t period) {
  State s;
  for (std::uint64_t i = 0; i < period; ++i) {
    s.vol_sum = volume[i] + s.vol_sum;
    s.sum = close[i] * volume[i] + s.sum;
  }
  s.watches = seeded(close.first(period), volume.first(period));
  return s;
}

window_watch::Watches<2> State::seeded(std::span<const double> close, std::span<const double> volume) {
  const double *c = close.data(), *v = volume.data();
  return {{window_watch::seeded(close.size(), [c, v](std::int64_t k) { return std::fabs(c[k] * v[k]); }),
           window_watch::seeded(close.size(), [v](std::int64_t k) { return std::fabs(v[k]); })}};
}

namespace {

// A lane's two sums, as `move` and `average` take them.
struct Sums {
  double sum, vol_sum;
};

// sum + term with the sum the first operand, as the one-bar loops add them:
// where both are NaN the result is the first's NaN, and the compiler, free
// to swap the operands of an addition, put the term first in the loops
// that take four bars at a time.
template <class V>
[[gnu::always_inline]] inline V added(V sum, V term) {
#ifdef __AVX__
  V r;
  asm("vaddpd %2, %1, %0" : "=x"(r) : "x"(sum), "x"(term));
  return r;
#else
  asm("addpd %1, %0" : "+x"(sum) : "x"(term));
  return sum;
#endif
}

// Four bars of both windows' terms (or sums): the products `a` and the
// volumes `b`, bar k in lane k.
struct Block {
  numeric::Quad a, b;

  // The entering (or leaving) terms of bars i .. i + 3.
  [[gnu::always_inline]] static Block load(const double* close, const double* volume) {
    const numeric::Quad v = numeric::Quad::load(volume);
    return {numeric::Quad::load(close) * v, v};
  }
  // The sums of N-bar windows taken afresh, the window of bar k from
  // close[k], volume[k] on, each term added as `afresh` adds it.
  template <std::uint64_t N>
  [[gnu::always_inline]] static Block afresh(const double* close, const double* volume) {
    Block s{numeric::Quad::splat(0.0), numeric::Quad::splat(0.0)};
    window_watch::each_index<N>([&](auto k) __attribute__((always_inline)) {
      const numeric::Quad v = numeric::Quad::load(volume + k());
      s.a = sum(s.a, numeric::Quad::load(close + k()) * v);
      s.b = sum(s.b, v);
    });
    return s;
  }
  // The sums of four windows with four bars' terms added.
  [[gnu::always_inline]] static numeric::Quad sum(const numeric::Quad& sums, const numeric::Quad& terms) {
#ifdef __AVX__
    return {added(sums.v, terms.v)};
#else
    numeric::Quad out;
    for (std::size_t h = 0; h < 2; ++h) out.p[h] = added(sums.p[h], terms.p[h]);
    return out;
#endif
  }
  [[gnu::always_inline]] Block minus(const Block& o) const { return {a - o.a, b - o.b}; }
  // The scales of the terms' magnitudes, as the decisions read them.
  [[gnu::always_inline]] void scale(window_watch::Scaling& products, window_watch::Scaling& volumes) const {
    products.add(numeric::abs(a));
    volumes.add(numeric::abs(b));
  }
  // The four bars' changes added to the pair of sums `s` bar by bar, the
  // sums after each returned.
  [[gnu::always_inline]] Block slide(numeric::v2d& s) const {
    using numeric::v2d;
#ifdef __AVX__
    using numeric::v4d;
    const v4d even = __builtin_shufflevector(a.v, b.v, 0, 4, 2, 6), odd = __builtin_shufflevector(a.v, b.v, 1, 5, 3, 7);
    s = added(s, v2d(__builtin_shufflevector(even, even, 0, 1)));
    const v2d r0 = s;
    s = added(s, v2d(__builtin_shufflevector(odd, odd, 0, 1)));
    const v2d r1 = s;
    s = added(s, v2d(__builtin_shufflevector(even, even, 2, 3)));
    const v2d r2 = s;
    s = added(s, v2d(__builtin_shufflevector(odd, odd, 2, 3)));
    const v4d low = __builtin_shufflevector(r0, r2, 0, 1, 2, 3), high = __builtin_shufflevector(r1, s, 0, 1, 2, 3);
    return {{__builtin_shufflevector(low, high, 0, 4, 2, 6)}, {__builtin_shufflevector(low, high, 1, 5, 3, 7)}};
#else
    Block out;
    for (std::size_t h = 0; h < 2; ++h) {
      s = added(s, v2d(__builtin_shufflevector(a.p[h], b.p[h], 0, 2)));
      const v2d r0 = s;
      s = added(s, v2d(__builtin_shufflevector(a.p[h], b.p[h], 1, 3)));
      out.a.p[h] = __builtin_shufflevector(r0, s, 0, 2);
      out.b.p[h] = __builtin_shufflevector(r0, s, 1, 3);
    }
    return out;
#endif
  }
  // The averages of four windows' sums, each as `average` gives it.
  [[gnu::always_inline]] numeric::Quad average() const {
    const numeric::Quad zero = numeric::Quad::splat(0.0);
    return numeric::select(b == zero, zero, a / b);
  }
  // The last bar's sums, as the loop carries them.
  [[gnu::always_inline]] numeric::v2d last() const { return numeric::v2d{a[3], b[3]}; }
};

#ifdef __AVX__
// Two lanes' four bars of changes (`x` the first lane's, `y` the second's)
// added to both lanes' sums, held side by side in one register (sum, volume
// sum, sum, volume sum), bar by bar; each lane's averages returned. One
// addition a bar carries both lanes, where each lane's own pair of sums took
// one of its own and as many shuffles into and out of the pair; the
// quotients then come two bars of both lanes to a division.
[[gnu::always_inline]] inline std::array<numeric::Quad, 2> slide_both(const Block& x, const Block& y,
                                                                     numeric::v4d& s) {
  using numeric::v4d;
  const v4d t0 = __builtin_shufflevector(x.a.v, x.b.v, 0, 4, 2, 6), t1 = __builtin_shufflevector(x.a.v, x.b.v, 1, 5, 3, 7);
  const v4d t2 = __builtin_shufflevector(y.a.v, y.b.v, 0, 4, 2, 6), t3 = __builtin_shufflevector(y.a.v, y.b.v, 1, 5, 3, 7);
  s = added(s, v4d(__builtin_shufflevector(t0, t2, 0, 1, 4, 5)));
  const v4d r0 = s;
  s = added(s, v4d(__builtin_shufflevector(t1, t3, 0, 1, 4, 5)));
  const v4d r1 = s;
  s = added(s, v4d(__builtin_shufflevector(t0, t2, 2, 3, 6, 7)));
  const v4d r2 = s;
  s = added(s, v4d(__builtin_shufflevector(t1, t3, 2, 3, 6, 7)));
  // Bars 0 and 1 of both lanes, then bars 2 and 3.
  const Block early{{__builtin_shufflevector(r0, r1, 0, 4, 2, 6)}, {__builtin_shufflevector(r0, r1, 1, 5, 3, 7)}};
  const Block late{{__builtin_shufflevector(r2, s, 0, 4, 2, 6)}, {__builtin_shufflevector(r2, s, 1, 5, 3, 7)}};
  const numeric::Quad q0 = early.average(), q1 = late.average();
  return {numeric::Quad{__builtin_shufflevector(q0.v, q1.v, 0, 1, 4, 5)},
          numeric::Quad{__builtin_shufflevector(q0.v, q1.v, 2, 3, 6, 7)}};
}
#endif

// Whether the terms of the windows in `fresh` (bit 0 the sum's, bit 1 the
// volume sum's) over the `span` > 3 bars from close, volume are all zeros: a
// window its watch left on a series without a trade for a while. Its fresh
// sum is then +0.0 whatever the order (a zero added to +0.0 gives +0.0),
// where the chain of additions through its terms cost an addition's
// latency a term, on the path of every bar after it.
inline bool all_zeros(const double* close, const double* volume, std::uint64_t span, unsigned fresh) {
  const numeric::Quad zero = numeric::Quad::splat(0.0);
  const auto none = [&](std::uint64_t k) __attribute__((always_inline)) {
    const numeric::Quad v = numeric::Quad::load(volume + k);
    auto m = v == zero;
    if ((fresh & 1u) != 0) m = m & (numeric::Quad::load(close + k) * v == zero);
    return window_watch::detail::four_bits(m) == 15u;
  };
  for (std::uint64_t k = 0; k + 4 < span; k += 4)
    if (!none(k)) return false;
  return none(span - 4);
}

// A bar's sums after its move (`s`), those of the windows in `fresh` taken
// afresh from close, volume (the window after the bar) as `afresh` takes
// them.
template <class Span>
[[gnu::always_inline]] inline void refreshed(Sums& s, const double* close, const double* volume, Span span,
                                             unsigned fresh) {
  if constexpr (std::is_integral_v<Span>) {
    if (all_zeros(close, volume, span, fresh)) {
      if ((fresh & 1u) != 0) s.sum = 0.0;
      if ((fresh & 2u) != 0) s.vol_sum = 0.0;
      return;
    }
  }
  if ((fresh & 1u) != 0) s.sum = afresh(close, volume, span, 0);
  if ((fresh & 2u) != 0) s.vol_sum = afresh(close, volume, span, 1);
}


// The series a chunk's loop takes in, read a chunk ahead: a chunk run again
// through its events has the next chunk decided before the loop runs it,
// and the decision is the first to read that chunk's bars, in a pass of its
// own that on sixteen assets waits on memory for every line, where the
// loop, which waits on its chain of additions, leaves the loads room to
// fetch them as it runs. The M series of a pair of assets; none where they
// stay in the cache from chunk to chunk (a series alone, option lanes of
// one series), where reading them ahead only cost the loop.
template <std::size_t M>
struct Ahead {
  std::array<const double*, M> series;
  bool on;
  std::size_t bars;  // the run's: none is read past them
  // The lines of bars [from, to) of each series, a bar in eight (a line's
  // eight bars); `from` then the first not read.
  [[gnu::always_inline]] void fetch(std::size_t& from, std::size_t to) const {
    if constexpr (M != 0) {
      if (!on) return;
      to = std::min(to, bars);
      for (; from < to; from += 8)
        // Each series by constant index: a loop over them loaded every
        // pointer again at every line.
        window_watch::each_index<M>(
            [&](auto k) __attribute__((always_inline)) { __builtin_prefetch(series[k] + from); });
    }
  }
};

// A chunk's bars through its events in one call: on a series without a
// trade for a while a window is taken afresh every few bars, and an
// out-of-line call for each stretch between them and one for each fresh
// bar, the sums going through memory from call to call, cost more than the
// bars. The same bars as the chunk's calls one by one make, in the same
// order, so every bar rounds as there: plain(s, from, to), bar(s, t, mask)
// a fresh bar, every(s, from, to, mask) a stretch with windows summed
// afresh at every bar (short windows, left out of line: compiled once).
// The next chunk's bars are read ahead as far past the chunk's end as the
// loop has come past its start.
template <class S, class Plain, class Bar, class Every, std::size_t M>
[[gnu::noinline, gnu::flatten]] S event_bars(Plain plain, Bar bar, Every every, S s, const window_watch::Chunk c,
                                             std::span<const window_watch::Event> events, const Ahead<M> ahead) {
  std::size_t t = c.from;
  unsigned e = c.every;
  const std::size_t shift = c.to - c.from;
  std::size_t fetched = c.to;
  for (const window_watch::Event& ev : events) {
    ahead.fetch(fetched, ev.bar + shift);
    if (ev.bar > t) s = e != 0 ? every(s, t, ev.bar, e) : plain(s, t, ev.bar);
    e = ev.every;
    t = ev.bar;
    if (ev.fresh != 0) {
      s = e != 0 ? every(s, t, t + 1, e | ev.fresh) : bar(s, t, ev.fresh);
      ++t;
    }
  }
  ahead.fetch(fetched, c.to + shift);
  if (c.to > t) s = e != 0 ? every(s, t, c.to, e) : plain(s, t, c.to);
  return s;
}

// What window_watch::run hands a chunk run again through its events:
// event_bars, in one call.
template <class S, class Plain, class Careful, class Bar, std::size_t M>
auto through_events(const Plain& plain, const Careful& careful, const Bar& bar, const Ahead<M>& ahead) {
  return [plain, careful, bar, ahead](S x, const window_watch::Chunk& chunk,
                                      std::span<const window_watch::Event> events) {
    const auto every = [&careful](S y, std::size_t from, std::size_t to, unsigned mask) {
      return window_watch::detail::every_stretch(careful, y, from, to, mask, 0u);
    };
    return event_bars(plain, bar, every, x, chunk, events, ahead);
  };
}


}  // namespace

void run(State& state, std::span<const double> close, std::span<const double> volume, std::uint64_t period,
         std::span<double> out) {
  // Bar j of the walk takes in close_in[j] and volume_in[j] and gives back
  // close[j] and volume[j]. One pass, the plain average: a window left
  // without a traded bar has its sums taken afresh by the watch (both
  // exactly 0, window_watch.hpp; or they are 0 already, having taken in
  // nothing else since), so its average is the exact one, and the ages of
  // window_age.hpp need not be followed.
  const double *const c = close.data(), *const v = volume.data();
  const double *const close_in = c + period, *const volume_in = v + period;
  double* const o = out.data();
  // The two sums side by side in one register, each moved as `move` moves it:
  // two doubles by value the compiler builds into a vector in memory every
  // bar, or, kept apart, copies from register to register on the chain.
  using numeric::v2d;
  // Four bars to an operation (two at the baseline level) for all but the
  // sums' additions, bar by bar on the chain as `move` adds them: a bar at a
  // time, the products, the shuffles into pairs, the division and the
  // loop's look at the scales cost more than the chain of additions, which
  // alone bounds a bar where they are out of its way. Each quotient rounds
  // as alone.
  const auto put = [=](std::size_t j, const Block& sums) __attribute__((always_inline)) {
    sums.average().store(o + j);
  };
  // The loop finds the scale of the products and volumes it takes in as it
  // runs, where the decisions ask for it (window_watch::Seen): they then
  // read no bar again.
  const auto plain = [=]<class... Seen>(v2d s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling products, volumes;
    std::size_t j = from;
    for (; j + 4 <= to; j += 4) {
      const Block in = Block::load(close_in + j, volume_in + j), leaving = Block::load(c + j, v + j);
      if constexpr (sizeof...(Seen) != 0) in.scale(products, volumes);
      put(j, in.minus(leaving).slide(s));
    }
    for (; j < to; ++j) {
      const v2d entering{close_in[j] * volume_in[j], volume_in[j]};
      if constexpr (sizeof...(Seen) != 0) {
        products.add(std::fabs(entering[0]));
        volumes.add(std::fabs(entering[1]));
      }
      s = (entering - v2d{c[j] * v[j], v[j]}) + s;
      o[j] = average(Sums{s[0], s[1]});
    }
    (seen.set(0, products.scale()), ...);
    (seen.set(1, volumes.scale()), ...);
    return s;
  };
  // Bars [from, to), each moved and then its windows in `fresh` summed
  // afresh; compiled per short span (window_watch::by_span). Where both
  // windows are summed afresh at every bar (a short period on a series
  // without a NaN) nothing slides, and the bars go four at a time, each
  // window's terms added as the seed adds them.
  //
  // Such windows ask what they took in only whether a NaN was among it, and
  // a NaN a window takes in makes the sum it enters NaN: the loop looks at
  // the sums it forms (two operations for four bars), where reading the
  // products and volumes again for their scale cost a tenth of a bar.
  const auto careful = [=]<class... Seen>(v2d p, std::size_t from, std::size_t to, unsigned fresh, Seen&... seen) {
    // Whether the sums formed four at a time were all numbers, and those
    // formed one at a time.
    [[maybe_unused]] auto sums_numbers = numeric::Quad::splat(0.0) == numeric::Quad::splat(0.0);
    [[maybe_unused]] auto vol_sums_numbers = sums_numbers;
    [[maybe_unused]] bool nan_sum = false, nan_vol_sum = false;
    p = window_watch::by_span(period, [&](const auto span) __attribute__((always_inline)) {
      std::size_t j = from;
      if constexpr (!std::is_integral_v<decltype(span)>) {
        if (fresh == 3u && to - from >= 4) {
          for (; j + 4 <= to; j += 4) {
            const Block sums = Block::afresh<decltype(span)::value>(c + j + 1, v + j + 1);
            if constexpr (sizeof...(Seen) != 0) {
              sums_numbers = sums_numbers & (sums.a == sums.a);
              vol_sums_numbers = vol_sums_numbers & (sums.b == sums.b);
            }
            put(j, sums);
            p = sums.last();
          }
        }
      }
      for (; j < to; ++j) {
        Sums s{p[0], p[1]};
        move(s, close_in[j], volume_in[j], c[j], v[j]);
        if (fresh != 0) refreshed(s, c + j + 1, v + j + 1, span, fresh);
        if constexpr (sizeof...(Seen) != 0) {
          nan_sum = nan_sum || s.sum != s.sum;
          nan_vol_sum = nan_vol_sum || s.vol_sum != s.vol_sum;
        }
        o[j] = average(s);
        p = v2d{s.sum, s.vol_sum};
      }
      return p;
    });
    if constexpr (sizeof...(Seen) != 0) {
      constexpr auto no_nan = window_watch::Scale::without_nan();
      if (!nan_sum && window_watch::detail::four_bits(sums_numbers) == 15u) (seen.set(0, no_nan), ...);
      if (!nan_vol_sum && window_watch::detail::four_bits(vol_sums_numbers) == 15u) (seen.set(1, no_nan), ...);
    }
    return p;
  };
  // The sum takes in the products, the volume sum the volumes.
  const auto product = [](const auto& x) { return numeric::abs(x[0] * x[1]); };
  const auto magnitude = std::tuple{window_watch::of(product, close_in, volume_in), window_watch::Values{volume_in}};
  // A bar after which windows longer than kShort are taken afresh, as
  // careful runs it: the rest of careful, the stretches of short windows,
  // stays out of the chunks' event loop.
  const auto bar = [=](v2d p, std::size_t t, unsigned fresh) __attribute__((always_inline)) {
    if (period <= window_watch::kShort) return window_watch::detail::every_stretch(careful, p, t, t, 0u, fresh);
    Sums s{p[0], p[1]};
    move(s, close_in[t], volume_in[t], c[t], v[t]);
    refreshed(s, c + t + 1, v + t + 1, period, fresh);
    o[t] = average(s);
    return v2d{s.sum, s.vol_sum};
  };
  const v2d r = window_watch::run<2, window_watch::Order::after>(
      v2d{state.sum, state.vol_sum}, std::array<window_watch::Watch*, 2>{&state.watches[0], &state.watches[1]},
      std::array<std::uint64_t, 2>{period, period}, out.size(), magnitude, plain, careful,
      through_events<v2d>(plain, careful, bar, Ahead<0>{}));
  state.sum = r[0];
  state.vol_sum = r[1];
}

void run_pair(std::array<Series, 2> lanes) {
  // Lane g's bar j takes in close_in[g][j] and volume_in[g][j] and gives back
  // c[g][j] and v[g][j], as in `run`; its windows are the decisions' 2g (the
  // sum) and 2g + 1 (the volume sum).
  using numeric::v2d;
  std::array<const double*, 2> c, v, close_in, volume_in;
  std::array<double*, 2> o;
  for (std::size_t g = 0; g < 2; ++g) {
    c[g] = lanes[g].close.data();
    v[g] = lanes[g].volume.data();
    close_in[g] = c[g] + lanes[g].period;
    volume_in[g] = v[g] + lanes[g].period;
    o[g] = lanes[g].out.data();
  }
  const std::array<std::uint64_t, 2> period{lanes[0].period, lanes[1].period};
  struct Pair {
    v2d s[2];  // each lane's sum and volume sum
  };
  const auto plain = [=]<class... Seen>(Pair s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] std::array<window_watch::Scaling, 4> scaling;
    std::size_t j = from;
#ifdef __AVX__
    if (j + 4 <= to) {
      numeric::v4d both = __builtin_shufflevector(s.s[0], s.s[1], 0, 1, 2, 3);
      for (; j + 4 <= to; j += 4) {
        std::array<Block, 2> change;
        window_watch::each_index<2>([&](auto g) __attribute__((always_inline)) {
          const Block in = Block::load(close_in[g] + j, volume_in[g] + j),
                      leaving = Block::load(c[g] + j, v[g] + j);
          if constexpr (sizeof...(Seen) != 0) in.scale(scaling[2 * g], scaling[2 * g + 1]);
          change[g] = in.minus(leaving);
        });
        const std::array<numeric::Quad, 2> averages = slide_both(change[0], change[1], both);
        averages[0].store(o[0] + j);
        averages[1].store(o[1] + j);
      }
      s.s[0] = __builtin_shufflevector(both, both, 0, 1);
      s.s[1] = __builtin_shufflevector(both, both, 2, 3);
    }
#else
    for (; j + 4 <= to; j += 4) {
      window_watch::each_index<2>([&](auto g) __attribute__((always_inline)) {
        const Block in = Block::load(close_in[g] + j, volume_in[g] + j),
                    leaving = Block::load(c[g] + j, v[g] + j);
        if constexpr (sizeof...(Seen) != 0) in.scale(scaling[2 * g], scaling[2 * g + 1]);
        in.minus(leaving).slide(s.s[g]).average().store(o[g] + j);
      });
    }
#endif
    for (; j < to; ++j) {
      window_watch::each_index<2>([&](auto g) __attribute__((always_inline)) {
        const v2d entering{close_in[g][j] * volume_in[g][j], volume_in[g][j]};
        if constexpr (sizeof...(Seen) != 0) {
          scaling[2 * g].add(std::fabs(entering[0]));
          scaling[2 * g + 1].add(std::fabs(entering[1]));
        }
        s.s[g] = (entering - v2d{c[g][j] * v[g][j], v[g][j]}) + s.s[g];
        o[g][j] = average(Sums{s.s[g][0], s.s[g][1]});
      });
    }
    if constexpr (sizeof...(Seen) != 0)
      window_watch::each_index<4>([&](auto k) __attribute__((always_inline)) { (seen.set(k, scaling[k].scale()), ...); });
    return s;
  };
  // Bar t, each lane moved and then its windows in `fresh` summed afresh.
  const auto careful = [=](Pair p, std::size_t t, unsigned fresh) {
    for (std::size_t g = 0; g < 2; ++g) {
      Sums s{p.s[g][0], p.s[g][1]};
      move(s, close_in[g][t], volume_in[g][t], c[g][t], v[g][t]);
      if (const unsigned mine = (fresh >> (2 * g)) & 3u; mine != 0)
        refreshed(s, c[g] + t + 1, v[g] + t + 1, period[g], mine);
      o[g][t] = average(s);
      p.s[g] = v2d{s.sum, s.vol_sum};
    }
    return p;
  };
  const auto product = [](const auto& x) { return numeric::abs(x[0] * x[1]); };
  const auto first = window_watch::of(product, close_in[0], volume_in[0]);
  const auto second = window_watch::of(product, close_in[1], volume_in[1]);
  // Two lanes of one series (option lanes under one period) read their
  // products through one reading, as their volumes through one series: the
  // decisions then find the second lane's windows alike the first's and
  // take its bars from them, where they marked the same products against
  // the same bounds twice, most of a chunk's cost on bars without a trade.
  const bool one_series = close_in[0] == close_in[1] && volume_in[0] == volume_in[1];
  using Products = decltype(first);
  const auto magnitude = std::tuple<const Products&, window_watch::Values, const Products&, window_watch::Values>{
      first, window_watch::Values{volume_in[0]}, one_series ? first : second, window_watch::Values{volume_in[1]}};
  const Ahead<4> ahead{{close_in[0], volume_in[0], close_in[1], volume_in[1]}, !one_series, lanes[0].out.size()};
  State& a = lanes[0].state;
  State& b = lanes[1].state;
  const Pair r = window_watch::run<4, window_watch::Order::after>(
      Pair{{v2d{a.sum, a.vol_sum}, v2d{b.sum, b.vol_sum}}},
      std::array<window_watch::Watch*, 4>{&a.watches[0], &a.watches[1], &b.watches[0], &b.watches[1]},
      std::array<std::uint64_t, 4>{period[0], period[0], period[1], period[1]}, lanes[0].out.size(), magnitude, plain,
      careful, through_events<Pair>(plain, careful, careful, ahead));
  a.sum = r.s[0][0];
  a.vol_sum = r.s[0][1];
  b.sum = r.s[1][0];
  b.vol_sum = r.s[1][1];
}

IndicatorState IndicatorState::make(std::span<const double> close, std::span<const double> volume,
                                    std::uint64_t period, const State& state) {
  IndicatorState s;
  s.close.assign(close.end() - static_cast<std::ptrdiff_t>(period), close.end());
  s.volume.assign(volume.end() - static_cast<std::ptrdiff_t>(period), volume.end());
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as an empty window.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs({inputs[0], inputs[1]}, common::sat_add(p, 1)); !ok)
    return types::fail(ok.error());

  const std::span<const double> close = inputs[0], volume = inputs[1];
  indicator_types::Line out(close.size() - p);
  State state = State::init_state(close, volume, p);
  run(state, close, volume, p, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(close, volume, p, state);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  return running_window::stream<2>({&close, &volume}, inputs,
                                   [&](std::span<double> out) { run(state, close, volume, period, out); });
}

void IndicatorState::json_complete() {
  using window_watch::read_check::complete, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = State::seeded(close, volume);
  // A sum saved before its watch is taken afresh from its window, so that a
  // window of zeros is exactly 0 and no residue of bars long gone stays.
  if (complete(state.watches[0], own[0], std::isnan(state.sum), Nan::stays))
    state.sum = afresh(close.data(), volume.data(), period, 0);
  if (complete(state.watches[1], own[1], std::isnan(state.vol_sum), Nan::stays))
    state.vol_sum = afresh(close.data(), volume.data(), period, 1);
}

std::optional<std::string> IndicatorState::validate() const {
  if (close.size() != period || volume.size() != period)
    return "invalid state: `close` and `volume` hold " + std::to_string(close.size()) + " and " +
           std::to_string(volume.size()) + " values, expected `period` = " + std::to_string(period);
  using window_watch::read_check::check, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = State::seeded(close, volume);
  if (auto m = check(state.watches[0], own[0], std::isnan(state.sum), Nan::stays, "state.watches[0]")) return m;
  return check(state.watches[1], own[1], std::isnan(state.vol_sum), Nan::stays, "state.watches[1]");
}

}  // namespace orvik::indicators::vwma
