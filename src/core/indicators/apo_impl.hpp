/*
 * Carries a short and a long running average over one series, with Osc supplying the line made
 * from the two, the first reported bar and the shortest accepted series. calculate checks the
 * options and the length, lets init_state warm the pair up to the first reported bar, then gives
 * the remaining bars to run. batch_indicator feeds new bars to the same run from the stored state
 * and multipliers, so a continued series goes through the same arithmetic.
 */
#pragma once
// The pair oscillators' members, instantiated once per oscillator (apo.cpp,
// ppo.cpp). Not for general inclusion.
#include <vector>

#include "indicators/apo.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::apo {

// Both averages start at bar 0's value and take bars 1 to end - 1, which leaves the state ready
// for bar first_bar, where calculate resumes. Reads x[0], so x must not be empty.
template <class Osc>
PairState<Osc> PairState<Osc>::init_state(std::span<const double> x, std::uint64_t short_count,
                                          std::uint64_t long_count, std::span<double> short_out) {
  const Factors<double> f = factors(multipliers(short_count, long_count));
  const dema::Aligned out = dema::Aligned::last(short_out, x.size());
  PairState s{x[0], x[0]};
  const std::uint64_t end = Osc::first_bar(long_count);
  for (std::size_t t = 1; t < end && t < x.size(); ++t) {
    advance(s.short_ema, s.long_ema, x[t], f);
    // The short line starts before the pair is reported: with 10 bars and a short count of 2 it
    // has 8 cells, so bar 2 lands in cell 0 and bar 1 has none.
    out.put(t, s.short_ema);
  }
  return s;
}

template <class Osc>
void PairState<Osc>::run(const Multipliers& m, std::span<const double> x, const std::array<dema::Aligned, 3>& lines) {
  // The stages are the body's own locals, kept in registers.
  numeric::fma_chain::flattened([&] {
    const Factors<double> f = factors(m);
    double s = short_ema, l = long_ema;
    each_bar<3>(x, lines, [&](double v) {
      advance(s, l, v, f);
      return std::array<double, 3>{Osc::value(s, l), s, l};
    });
    // Stored back once the bars are done, so the next batch carries on from the last one.
    short_ema = s;
    long_ema = l;
  });
}

template <class Osc>
types::Result<indicator_types::Outputs> PairIndicatorState<Osc>::batch_indicator(
    const indicator_types::Inputs<1>& inputs, indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs lines(3);
  lines[0].resize(m);
  // An unselected line stays empty but keeps its index among the three.
  if (indicator_types::selected(flags, 0)) lines[1].resize(m);
  if (indicator_types::selected(flags, 1)) lines[2].resize(m);
  state.run(multipliers, inputs[0],
            {dema::Aligned::last(lines[0], m), dema::Aligned::last(lines[1], m), dema::Aligned::last(lines[2], m)});
  return lines;
}

template <class Osc>
types::Result<indicator_types::Calculation<PairIndicatorState<Osc>>> calculate(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs flags) {
  if (!valid_periods(options[0], options[1])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t s = common::to_count(options[0]);
  const std::uint64_t l = common::to_count(options[1]);
  const std::span<const double> x = inputs[0];
  // Has to come before the unsigned subtraction below, which would wrap on a series shorter than
  // first.
  if (x.size() < Osc::min_length(l)) return types::fail(types::IndicatorError::NotEnoughData);

  const std::size_t first = Osc::first_bar(l);
  const std::size_t bars = x.size() - first;
  indicator_types::Calculation<PairIndicatorState<Osc>> result;
  indicator_types::Outputs& lines = result.outputs;
  lines.resize(3);
  lines[0].resize(bars);
  if (indicator_types::selected(flags, 0)) lines[1].resize(x.size() - s);
  if (indicator_types::selected(flags, 1)) lines[2].resize(bars);

  result.state.multipliers = multipliers(s, l);
  result.state.state = PairState<Osc>::init_state(x, s, l, lines[1]);
  // With equal counts (2.2 and 2.7) short_ema has no cell for the first bar
  // here; Aligned drops that one value.
  result.state.state.run(result.state.multipliers, x.subspan(first),
                         {dema::Aligned::last(lines[0], bars), dema::Aligned::last(lines[1], bars),
                          dema::Aligned::last(lines[2], bars)});
  return result;
}

}  // namespace orvik::indicators::apo
