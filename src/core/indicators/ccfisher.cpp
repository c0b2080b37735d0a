#include "indicators/ccfisher.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::ccfisher {

using types::IndicatorError;

cc::Multipliers multipliers(double alpha) {
  if (alpha > 0.0) return cc::multipliers(alpha);
  return {0.0, 0.0, 0.0};
}

namespace {

void write(const Lines& lines, std::size_t i, const Bar<double>& b) {
  lines[0][i] = b.fisher;
  lines[1][i] = b.signal;
  if (!lines[2].empty()) lines[2][i] = b.trendmode;
  if (!lines[3].empty()) lines[3][i] = b.cycle;
  if (!lines[4].empty()) lines[4][i] = b.peak;
}

// The bar step over every value of `x`, the mode fixed for the loop; with
// Write false nothing is written (the warm-up's silent bars). The cycle
// runs on its local running form, so its rings stay out of memory.
template <bool Adaptive, bool Write>
void advance(std::span<const double> x, State& s, const cc::Weights<double>& fixed, const Lines& lines) {
  cc::Running<double> cyc = s.cc.running();
  double pk = s.pk, val1 = s.val1, fish = s.fish;
  for (std::size_t i = 0; i < x.size(); ++i) {
    hd::step<double>(s.hd, x[i], hd::LibmAtan{});
    const cc::Weights<double> w = Adaptive ? adaptive_weights(s.hd.smooth_period) : fixed;
    const Bar<double> b = fisher_step<double, OneSeries>(cyc, pk, val1, fish, x[i], w);
    if constexpr (Write) write(lines, i, b);
  }
  s.cc.settle(cyc, x.size());
  s.pk = pk;
  s.val1 = val1;
  s.fish = fish;
}

template <bool Write>
void advance(std::span<const double> x, State& s, const cc::Multipliers& m, double alpha, const Lines& lines) {
  if (adaptive(alpha)) advance<true, Write>(x, s, cc::weights(m), lines);
  else advance<false, Write>(x, s, cc::weights(m), lines);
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

void run_ccfisher(std::span<const double> real, State& s, const cc::Multipliers& m, double alpha,
                  const Lines& lines) {
  advance<true>(real, s, m, alpha, lines);
}

State State::init_state(std::span<const double> real, const Lines& lines, double alpha) {
  ORVIK_ASSERT(real.size() >= kMinData && !lines[0].empty() && !lines[1].empty(),
               "the ccfisher warm-up needs 56 prices and a cell in each main line");
  const cc::Multipliers m = multipliers(alpha);
  State s{};
  // Bars 0 .. 5 fill the cycle's rings; the homodyne warm-up over bars
  // 0 .. 21 does not depend on the rest, and until its last bar its
  // smoothed period stands at the zero state's 0.0.
  s.cc = cc::State::seed_warmup(real);
  s.hd = hd::State::init_state(real);
  {
    cc::Running<double> cyc = s.cc.running();
    const cc::Weights<double> fixed = cc::weights(m);
    for (std::size_t i = kFisherFrom; i < kHomodyneFull; ++i) {
      const double sp = i + 1 < kHomodyneFull ? hd::State{}.smooth_period : s.hd.smooth_period;
      const cc::Weights<double> w = adaptive(alpha) ? adaptive_weights(sp) : fixed;
      fisher_step<double, OneSeries>(cyc, s.pk, s.val1, s.fish, real[i], w);
    }
    s.cc.settle(cyc, kHomodyneFull - kFisherFrom);
  }
  // Bars 22 .. 54: the whole bar, nothing written; bar 55 writes cell 0.
  advance<false>(real.subspan(kHomodyneFull, kFirstOutput - kHomodyneFull), s, m, alpha, lines);
  Lines first;
  for (std::size_t k = 0; k < 5; ++k) first[k] = lines[k].empty() ? lines[k] : lines[k].first(1);
  advance<true>(real.subspan(kFirstOutput, 1), s, m, alpha, first);
  return s;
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
