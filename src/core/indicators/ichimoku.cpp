/*
 * Computes the four midpoint lines and the optional copy of the closes, for a whole series or for
 * new bars after a saved state. A whole call steps the short and medium trackers through the
 * warm-up and then runs the main loop from bar 2L - 1. A streaming call puts the kept 2L - 1 bars
 * in front of the new ones and enters the same main loop. The trackers carry over from bar to bar,
 * so bars must arrive in order and the warm-up must come first.
 */
#include "indicators/ichimoku.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <vector>

#include "fault.hpp"
#include "indicators/rolling_extreme_state.hpp"

namespace orvik::indicators::ichimoku {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
using types::IndicatorError;

namespace {

// Bar t's cell in a line right-aligned with a series of n bars, if it has one.
void put(std::span<double> line, std::size_t n, std::size_t t, double value) {
  // The line may not be longer than the series, or the subtraction wraps; init_state asserts it.
  // With n = 10 and 8 cells, lead is 2: bar 1 has no cell and bar 5 goes to cell 3. An empty line
  // gets lead = n and takes nothing.
  const std::size_t lead = n - line.size();
  if (t >= lead) line[t - lead] = value;
}

// A pair of trackers over one window, each window of bar t being the `span`
// values ending at t, in O(1) per bar on windows without NaN
// (rolling_extreme::Pass); W is the rescan's width.
template <std::size_t W>
struct PairStep {
  std::uint64_t span;
  rolling_extreme::PairPass pass;

  PairStep(std::uint64_t span, std::size_t bars) : span(span), pass(span, bars) {}

  void operator()(min::State& lo, max::State& hi, std::span<const double> low, std::span<const double> high,
                  std::size_t t) {
    // Needs t >= span - 1, else the start wraps; the warm-up first steps a pair at its lookback,
    // so span 9 starts at bar 8 with from = 0.
    const std::size_t from = t + 1 - span;
    lo.update<W>(low.subspan(from, span), pass.min);
    hi.update<W>(high.subspan(from, span), pass.max);
  }
};

template <std::size_t WS, std::size_t WM>
void warm_up(std::span<const double> high, std::span<const double> low, const Periods& periods, State& st,
             std::span<double> conversion, std::span<double> base, std::span<double> span_a) {
  const auto [s, ks] = short_window(periods);
  const auto [l, km] = medium_window(periods);
  const std::uint64_t kl = long_window(periods).second;
  const std::size_t n = high.size();
  // Never taken with 1 <= s <= L; it keeps kl - ks below from wrapping.
  if (ks >= kl) return;
  // Each pass is told how many bars it will be stepped over: for s = 9 and L = 26, bars 8 to 50
  // are 43 for the short pair and bars 25 to 50 are 26 for the medium one.
  PairStep<WS> short_step(s, kl - ks);
  PairStep<WM> medium_step(l, kl - km);
  for (std::size_t t = ks; t < kl; ++t) {
    short_step(st.short_min_state, st.short_max_state, low, high, t);
    const double c = midpoint(st.short_max_state.max, st.short_min_state.min);
    put(conversion, n, t, c);
    if (t < km) continue;
    medium_step(st.medium_min_state, st.medium_max_state, low, high, t);
    const double b = midpoint(st.medium_max_state.max, st.medium_min_state.min);
    put(base, n, t, b);
    put(span_a, n, t, midpoint(c, b));
  }
}

}  // namespace

State State::init_state(std::span<const double> high, std::span<const double> low, const Periods& periods,
                        std::span<double> conversion, std::span<double> base, std::span<double> span_a) {
  const std::uint64_t ks = short_window(periods).second, km = medium_window(periods).second,
                      kl = long_window(periods).second;
  ORVIK_ASSERT(!high.empty() && !low.empty(), "ichimoku warm-up over an empty series");
  ORVIK_ASSERT(high.size() >= kl && low.size() == high.size(), "ichimoku warm-up series shorter than its window");
  ORVIK_ASSERT(ks <= km && km <= kl, "ichimoku windows out of order");
  ORVIK_ASSERT(conversion.size() <= high.size() && base.size() <= high.size() && span_a.size() <= high.size(),
               "ichimoku warm-up line longer than its series");
  // Lows seed the min trackers and highs the max trackers, in member order; the initialisers have
  // the same types, so a swapped pair would still compile.
  State st{{low[0], ks}, {high[0], ks}, {low[0], km}, {high[0], km}, {low[0], kl}, {high[0], kl}};
  using rolling_extreme::kScans;
  rolling_extreme::with_width(kScans.width(short_window(periods).first), [&](auto ws) {
    rolling_extreme::with_width(kScans.width(medium_window(periods).first), [&](auto wm) {
      warm_up<decltype(ws)::value, decltype(wm)::value>(high, low, periods, st, conversion, base, span_a);
    });
  });
  return st;
}

template <std::size_t WS, std::size_t WM, std::size_t WL>
void cycle(std::span<const double> high, std::span<const double> low, const Periods& periods, State& st,
           const MainLines& out) {
  const std::uint64_t s = short_window(periods).first, l = medium_window(periods).first;
  const auto [l2, kl] = long_window(periods);
  const std::size_t n = high.size();
  ORVIK_ASSERT(low.size() == n, "ichimoku high and low differ in length");
  if (n <= kl) return;
  const std::size_t bars = n - kl;
  for (const auto& line : out) ORVIK_ASSERT(line.size() >= bars, "ichimoku output line too short");
  if (bars < l2) {
    // A few bars (a streaming call): the trackers' own steps, with the same
    // results and nothing allocated.
    for (std::size_t i = 0; i < bars; ++i) {
      // As kl + 1 = l2, the long window starts at i itself; the shorter windows start later but
      // end at the same bar t.
      const std::size_t t = kl + i;
      st.long_min_state.update<WL>(low.subspan(t + 1 - l2, l2));
      st.long_max_state.update<WL>(high.subspan(t + 1 - l2, l2));
      st.medium_min_state.update<WM>(low.subspan(t + 1 - l, l));
      st.medium_max_state.update<WM>(high.subspan(t + 1 - l, l));
      st.short_min_state.update<WS>(low.subspan(t + 1 - s, s));
      st.short_max_state.update<WS>(high.subspan(t + 1 - s, s));
      const BarValues<double> v =
          bar_values(st.short_min_state.min, st.short_max_state.max, st.medium_min_state.min,
                     st.medium_max_state.max, st.long_min_state.min, st.long_max_state.max);
      out[0][i] = v.conversion;
      out[1][i] = v.base;
      out[2][i] = v.span_a;
      out[3][i] = v.span_b;
    }
    return;
  }
  // Piece by piece, the six extremes of the piece's bars (each window pair
  // over its own span, ending at the bar), then the lines from them. The
  // short and medium extremes go into the four lines' own cells, each bar
  // reading its cells before it writes them; only the long pair needs
  // scratch lines.
  const std::size_t piece = std::min(bars, rolling_extreme::piece_bars(l2));
  std::vector<double> lines(2 * piece);
  // The output lines are addressed by the bar's place in the whole output, the scratch lines from
  // 0 again in each piece.
  const auto line = [&](std::size_t k, std::size_t at, std::size_t len) {
    return k < 4 ? out[k].subspan(at, len) : std::span(lines).subspan((k - 4) * piece, len);
  };
  std::array<rolling_extreme::Scratch, 6> scratch;
  for (std::size_t at = 0; at < bars; at += piece) {
    const std::size_t len = std::min(piece, bars - at);
    const std::size_t t = kl + at;  // the piece's first bar
    // Each series starts at the first bar of the window ending at t: with L = 26 and at = 0, t is
    // 51 and a short span of 9 starts at bar 43. The trackers go in by reference, so the next
    // piece continues from where this one ended.
    const auto both = [&]<std::size_t W>(std::integral_constant<std::size_t, W>, std::uint64_t span, min::State& lo,
                                        max::State& hi, std::size_t k) {
      rolling_extreme::run<rolling_extreme::Lowest, W>(low.subspan(t + 1 - span), span, lo, line(k, at, len), {},
                                                       scratch[k]);
      rolling_extreme::run<rolling_extreme::Highest, W>(high.subspan(t + 1 - span), span, hi, line(k + 1, at, len), {},
                                                        scratch[k + 1]);
    };
    // The numbers 0, 2 and 4 put lows on even lines and highs on odd ones, the order in which
    // bar_values takes them below.
    both(std::integral_constant<std::size_t, WS>{}, s, st.short_min_state, st.short_max_state, 0);
    both(std::integral_constant<std::size_t, WM>{}, l, st.medium_min_state, st.medium_max_state, 2);
    both(std::integral_constant<std::size_t, WL>{}, l2, st.long_min_state, st.long_max_state, 4);
    const double* e = lines.data();
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = at + j;
      // The long highs lie piece cells after the long lows, not len, even in a last piece that is
      // shorter.
      const BarValues<double> v = bar_values(out[0][i], out[1][i], out[2][i], out[3][i], e[j], e[piece + j]);
      out[0][i] = v.conversion;
      out[1][i] = v.base;
      out[2][i] = v.span_a;
      out[3][i] = v.span_b;
    }
  }
}

// The template is defined here and only declared in the header, so a caller in another source file
// links only to the widths instantiated here.
template void cycle<kShortWidth, kMediumWidth, 4>(std::span<const double>, std::span<const double>, const Periods&,
                                                  State&, const MainLines&);
template void cycle<kShortWidth, kMediumWidth, 8>(std::span<const double>, std::span<const double>, const Periods&,
                                                  State&, const MainLines&);

void run_main_loop(std::span<const double> high, std::span<const double> low, const Periods& periods, State& state,
                   const MainLines& out) {
  static_assert(kLongScans.single == 0, "the long windows scan by blocks, of 4 or 8");
  // The width follows 2L: L = 20 gives a span of 40 and blocks of 4, L = 21 gives 42 and blocks of
  // 8.
  if (kLongScans.width(long_window(periods).first) == 8) cycle<kShortWidth, kMediumWidth, 8>(high, low, periods, state, out);
  else cycle<kShortWidth, kMediumWidth, 4>(high, low, periods, state, out);
}

indicator_types::Line lagging_output(std::span<const double> close, OptionalOutputs flags) {
  if (!indicator_types::selected(flags, 0) || close.empty()) return {};
  return indicator_types::Line(close.begin(), close.end());
}

IndicatorState IndicatorState::make(std::span<const double> high, std::span<const double> low,
                                    const Periods& periods, const State& state) {
  const std::uint64_t keep = long_window(periods).second;
  ORVIK_ASSERT(high.size() >= keep && low.size() >= keep, "ichimoku state from a series shorter than its window");
  IndicatorState r;
  r.periods = periods;
  // The next bar's long window is these 2L - 1 values plus the new bar: 51 kept for L = 26.
  r.high.assign(high.end() - static_cast<std::ptrdiff_t>(keep), high.end());
  r.low.assign(low.end() - static_cast<std::ptrdiff_t>(keep), low.end());
  r.state = state;
  return r;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const Inputs<kInputs>& inputs,
                                                                       const std::array<double, kOptions>& options,
                                                                       OptionalOutputs flags) {
  if (!valid_options(options[0], options[1])) return types::fail(IndicatorError::InvalidOptions);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options[1])); !ok)
    return types::fail(ok.error());

  const auto& [high, low, close] = inputs;
  const std::size_t n = high.size();
  // Options 9.2 and 9.8 pass the test as unequal yet both count as 9, so s = L can occur here.
  const Periods periods = make_periods(common::to_count(options[0]), common::to_count(options[1]));
  const std::uint64_t s = short_window(periods).first, l = medium_window(periods).first,
                      kl = long_window(periods).second;

  indicator_types::Outputs out(kOutputs);
  // Conversion starts at bar s - 1, base at bar L - 1 and both leading spans at bar 2L - 1: 100
  // bars with s = 9 and L = 26 give 92, 75, 49 and 49 cells.
  out[0].resize(n - s + 1);
  out[1].resize(n - l + 1);
  out[2].resize(n - kl);
  out[3].resize(n - kl);
  out[4] = lagging_output(close, flags);

  // Leading span A has its first cell at bar 2L - 1, so the warm-up finds no cell for it; it fills
  // the front of conversion and base only.
  State state = State::init_state(high, low, periods, out[0], out[1], out[2]);
  // The main loop writes from cell 0 of what it is given, so the cells filled by the warm-up are
  // skipped: 43 of conversion and 26 of base for s = 9 and L = 26.
  run_main_loop(high, low, periods, state,
                {std::span<double>(out[0]).subspan(kl - s + 1), std::span<double>(out[1]).subspan(l), out[2], out[3]});

  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::make(high, low, periods, state);
  result.outputs = std::move(out);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const Inputs<kInputs>& inputs,
                                                                        OptionalOutputs flags) {
  // Checked before the bars are appended, so refused input leaves the kept bars and the trackers
  // unchanged.
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  indicator_types::Outputs out(kOutputs);
  for (std::size_t k = 0; k < kMainOutputs; ++k) out[k].resize(m);
  out[4] = lagging_output(inputs[2], flags);
  // The kept bars complete the windows of the first new bars.
  run_main_loop(high, low, periods, state, {out[0], out[1], out[2], out[3]});
  // Dropping as many bars as were added restores the length to 2L - 1. It has to follow the main
  // loop, whose windows read the oldest bars.
  high.erase(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(m));
  low.erase(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

std::optional<std::string> IndicatorState::validate() const {
  const auto& [sw, mw, lw] = periods;
  constexpr const char* kForm = "invalid state: `periods` must be [[s, s - 1], [L, L - 1], [2L, 2L - 1]]";
  // Tested first because 0 - 1 wraps to the largest value, and a pair holding that would pass the
  // s - 1 test below.
  if (sw.first == 0) return "invalid state: the short period must be at least 1";
  if (mw.first < sw.first) return "invalid state: the long period must be at least the short period";
  if (sw.second != sw.first - 1 || mw.second != mw.first - 1) return kForm;
  // The bound comes before the doubling: L = 2^63 would double to 0.
  if (mw.first > std::numeric_limits<std::uint64_t>::max() / 2 || lw.first != 2 * mw.first ||
      lw.second != lw.first - 1)
    return kForm;
  const std::uint64_t keep = lw.second;
  if (high.size() != keep)
    return "invalid state: `high` holds " + std::to_string(high.size()) + " values, expected 2L - 1 = " +
           std::to_string(keep);
  if (low.size() != keep)
    return "invalid state: `low` holds " + std::to_string(low.size()) + " values, expected 2L - 1 = " +
           std::to_string(keep);
  for (const auto& m : {state.short_min_state.check_trail(sw.first), state.short_max_state.check_trail(sw.first),
                        state.medium_min_state.check_trail(mw.first), state.medium_max_state.check_trail(mw.first),
                        state.long_min_state.check_trail(lw.first), state.long_max_state.check_trail(lw.first)})
    if (m) return "invalid state: " + *m;
  return std::nullopt;
}

}  // namespace orvik::indicators::ichimoku
