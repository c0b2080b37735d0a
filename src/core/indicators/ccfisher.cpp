#include "indicators/ccfisher.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::ccfisher {

using types::IndicatorError;

namespace {

void write(const Lines& lines, std::size_t i, const Bar<double>& b) {
  lines[0][i] = b.fisher;
  lines[1][i] = b.signal;
  if (!lines[2].empty()) lines[2][i] = b.trendmode;
  if (!lines[3].empty()) lines[3][i] = b.cycle;
  if (!lines[4].empty()) lines[4][i] = b.peak;
}

// What the bar loop advances: the cyber cycle's rings as aged windows, so
// that they stay in registers (the homodyne step reads its rings by index).
struct Running {
  hd::State hd;
  cc::Running<double> cc;
  double pk, val1, fish;
};

// The bar over every value of `x`; with Write false nothing is written (the
// warm-up's silent bars).
template <bool Write, class Weigh>
void walk(Running& r, std::span<const double> x, const Weigh& weigh, const Lines& lines) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    const Bar<double> b = step<double, OneSeries>(r, x[i], weigh, hd::LibmAtan{});
    if constexpr (Write) write(lines, i, b);
  }
}

// A local running form: stores to the lines may alias the members.
template <bool Write>
void advance(std::span<const double> x, State& s, const cc::Multipliers& m, double alpha, const Lines& lines) {
  if (x.empty()) return;
  Running r{s.hd, s.cc.running(), s.pk, s.val1, s.fish};
  if (adaptive(alpha)) walk<Write>(r, x, tm::AdaptiveWeights{}, lines);
  else walk<Write>(r, x, tm::FixedWeights<double>{cc::weights(m)}, lines);
  s.hd = r.hd;
  s.cc.settle(r.cc, x.size());
  s.pk = r.pk;
  s.val1 = r.val1;
  s.fish = r.fish;
}

// The five lines of `length` cells, an unselected optional one empty.
indicator_types::Outputs allocate(std::size_t length, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(5);
  out[0].resize(length);
  out[1].resize(length);
  for (std::size_t k = 0; k < 3; ++k)
    if (indicator_types::selected(flags, k)) out[k + 2].resize(length);
  return out;
}

Lines lines_of(indicator_types::Outputs& out) {
  Lines l;
  for (std::size_t k = 0; k < 5; ++k) l[k] = std::span<double>(out[k]);
  return l;
}

Lines from(const Lines& lines, std::size_t cell) {
  Lines l;
  for (std::size_t k = 0; k < 5; ++k) l[k] = lines[k].empty() ? lines[k] : lines[k].subspan(cell);
  return l;
}

}  // namespace

State State::init_state(std::span<const double> real, const Lines& lines, double alpha) {
  ORVIK_ASSERT(real.size() >= kMinData && !lines[0].empty() && !lines[1].empty(),
               "the ccfisher warm-up needs 56 prices and a cell in each main line");
  ORVIK_ASSERT(valid_alpha(alpha), "ccfisher seeded with an alpha its callers refuse");
  const cc::Multipliers m = multipliers(alpha);
  State s{};
  // Trendmode's warm-up, with the Fisher half from the cycle's first full
  // step (bar 6) on: the homodyne state does not depend on the cycle and
  // runs its own warm-up over bars 0 .. 21; its smoothed period is first
  // measured at bar 21 and is 0.0 before, which is what the cycle's adaptive
  // factor reads up to bar 20.
  s.hd = hd::State::init_state(real);
  for (std::size_t i = 0; i < cc::State::kWarmUp; ++i) s.cc.warm_up(real[i]);
  const cc::Weights<double> fixed = cc::weights(m);
  const auto settle = [&](double x, double smooth_period) {
    const cc::Weights<double> w = adaptive(alpha) ? tm::AdaptiveWeights{}(smooth_period) : fixed;
    fisher_of<double, OneSeries>(tm::settle_peak(s.pk, tm::cycle_step(s.cc, x, w)), s.val1, s.fish);
  };
  for (std::size_t i = cc::State::kWarmUp; i + 1 < hd::kWarmUp; ++i) settle(real[i], 0.0);
  settle(real[hd::kWarmUp - 1], s.hd.smooth_period);
  // Bars 22 .. 54: the whole bar, nothing written; bar 55 writes cell 0.
  advance<false>(real.subspan(hd::kWarmUp, kFirstOutput - hd::kWarmUp), s, m, alpha, lines);
  Lines first;
  for (std::size_t k = 0; k < 5; ++k) first[k] = lines[k].empty() ? lines[k] : lines[k].first(1);
  advance<true>(real.subspan(kFirstOutput, 1), s, m, alpha, first);
  return s;
}

void run_ccfisher(std::span<const double> real, State& s, const cc::Multipliers& m, double alpha,
                  const Lines& lines) {
  advance<true>(real, s, m, alpha, lines);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = allocate(inputs[0].size(), flags);
  run_ccfisher(inputs[0], state, multipliers, alpha, lines_of(out));
  return out;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // A NaN α passes "α < 0 or α >= 1" and leaves the warm-up without a mode
  // for its last bar: it is refused with the others.
  const double alpha = options[0];
  if (!valid_alpha(alpha)) return types::fail(IndicatorError::InvalidOptions);
  const std::span<const double> x = inputs[0];
  if (x.size() < kMinData) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = allocate(x.size() - kFirstOutput, flags);
  const Lines lines = lines_of(result.outputs);
  result.state.alpha = alpha;
  result.state.multipliers = multipliers(alpha);
  result.state.state = State::init_state(x, lines, alpha);
  run_ccfisher(x.subspan(kMinData), result.state.state, result.state.multipliers, alpha, from(lines, 1));
  return result;
}

}  // namespace orvik::indicators::ccfisher
