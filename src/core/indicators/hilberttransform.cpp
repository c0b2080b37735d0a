/*
 * Runs one shared bar step over a roofing filter state and a ring of seven roofing values to get
 * the in-phase and quadrature lines. A first calculation checks its inputs, seeds that state from
 * the start of the series and runs the remaining bars. A later batch carries on from the returned
 * state without seeding, so its bars must directly follow those already taken.
 */
#include "indicators/hilberttransform.hpp"

#include <algorithm>
#include <vector>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::hilberttransform {

using types::IndicatorError;

// One bar beyond the seeding, so that an accepted series yields at least one output: P = 48 needs
// 56 bars, 55 for the seeding and one for the first cell.
std::uint64_t min_length(std::uint64_t larger) { return common::sat_add(larger, 8); }

// The loop works on a local running form: stores to the lines may alias the
// members, and a ring indexed by its position would keep it in memory.
void State::run(std::span<const double> x, const Coefficients<double>& coefficients, std::span<double> in_phase,
                std::span<double> quadrature, std::span<double> roofing, std::span<double> highpass) {
  const Coefficients<double> c = coefficients;
  Running s = {ring_buffer::fixed_single_buffer::aged_window::load(buffer), rf_state};
  double r = 0.0, h = 0.0;
  const bool with_roofing = !roofing.empty(), with_highpass = !highpass.empty();
  for (std::size_t i = 0; i < x.size(); ++i) {
    const Components<double> v = step(s, x[i], c, r, h);
    in_phase[i] = v.in_phase;
    quadrature[i] = v.quadrature;
    if (with_roofing) roofing[i] = r;
    if (with_highpass) highpass[i] = h;
  }
  // The members keep their old values until here; without both write-backs the next call would
  // resume from a stale bar.
  ring_buffer::fixed_single_buffer::aged_window::store(s.buffer, buffer, x.size());
  rf_state = s.rf_state;
}

State State::init_state(std::span<const double> series, std::uint64_t ss_count, std::uint64_t hp_count,
                        const Multipliers& m, std::span<double> roofing, std::span<double> highpass) {
  const std::uint64_t p = roofingfilter::warm_up(ss_count, hp_count);
  ORVIK_ASSERT(series.size() >= warm_up(p), "Hilbert transform seeding needs P + 7 bars");
  State s;
  s.rf_state = roofingfilter::State::init_state(series, ss_count, hp_count, m, highpass);
  // The ring fill writes bars P .. P + 6 into the lines, aligned to the end
  // of the series like the roofing filter's seeding.
  const Coefficients<double> c = roofingfilter::coefficients(m);
  const std::size_t n = series.size();
  double h = 0.0;
  // Seven pushes fill the ring without forming components: the first output, at bar P + 7, reads
  // roofing values back to bar P + 1.
  for (std::size_t t = p; t < p + 7; ++t) {
    const double r = s.rf_state.update(series[t], c, h);
    s.buffer.push(r);
    // The size test comes first because n - roofing.size() is unsigned and would wrap for a line
    // longer than the series. With n = 100 and 52 cells, bar 48 goes to cell 0 and bar 54 to cell
    // 6.
    if (!roofing.empty() && roofing.size() <= n && t >= n - roofing.size()) roofing[t - (n - roofing.size())] = r;
    if (!highpass.empty() && highpass.size() <= n && t >= n - highpass.size())
      highpass[t - (n - highpass.size())] = h;
  }
  return s;
}

std::optional<std::string> State::validate() const {
  if (buffer.count != 7)
    return "Hilbert transform ring must be full (buffer count 7), found " + std::to_string(buffer.count);
  return std::nullopt;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // A NaN period would count as 0 and give NaN coefficients: NaN outputs
  // reported as a result. It is refused like any period below 1.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  if (!common::valid_period(options[1])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t n_ss = common::to_count(options[0]), n_hp = common::to_count(options[1]);
  const std::uint64_t p = roofingfilter::warm_up(n_ss, n_hp);
  const std::span<const double> x = inputs[0];
  // This has to precede the sizes below: with at least P + 8 bars, and neither count above P, none
  // of the unsigned subtractions wraps.
  if (x.size() < min_length(p)) return types::fail(IndicatorError::NotEnoughData);
  const Multipliers m = roofingfilter::multipliers(n_ss, n_hp);

  const std::size_t w = warm_up(p);
  // For 100 bars with counts 48 and 10, P is 48 and w is 55: 45 cells for each component, 52 for
  // roofing, 90 for highpass. The run then starts at roofing cell 7 and highpass cell 45, leaving
  // 45 cells in each, one per remaining bar.
  indicator_types::Line in_phase(x.size() - w), quadrature(x.size() - w);
  indicator_types::Line roofing(indicator_types::selected(flags, 0) ? x.size() - p : 0);
  indicator_types::Line highpass(indicator_types::selected(flags, 1) ? x.size() - n_hp : 0);
  State s = State::init_state(x, n_ss, n_hp, m, roofing, highpass);
  // The optional lines' first cells come from the seeding: 7 of roofing,
  // P − H + 7 of highpass.
  s.run(x.subspan(w), roofingfilter::coefficients(m), in_phase, quadrature,
        roofing.empty() ? std::span<double>() : std::span<double>(roofing).subspan(7),
        highpass.empty() ? std::span<double>() : std::span<double>(highpass).subspan(w - n_hp));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(in_phase));
  result.outputs.push_back(std::move(quadrature));
  // Unselected lines are pushed empty, so that each output keeps its position whatever the flags.
  result.outputs.push_back(std::move(roofing));
  result.outputs.push_back(std::move(highpass));
  result.state = {s, m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t n = inputs[0].size();
  // The ring is already full, so each new bar gives a cell and no selected line is shortened.
  indicator_types::Line in_phase(n), quadrature(n);
  indicator_types::Line roofing(indicator_types::selected(flags, 0) ? n : 0);
  indicator_types::Line highpass(indicator_types::selected(flags, 1) ? n : 0);
  state.run(inputs[0], roofingfilter::coefficients(multipliers), in_phase, quadrature, roofing, highpass);
  indicator_types::Outputs outputs;
  outputs.reserve(4);
  outputs.push_back(std::move(in_phase));
  outputs.push_back(std::move(quadrature));
  outputs.push_back(std::move(roofing));
  outputs.push_back(std::move(highpass));
  return outputs;
}

}  // namespace orvik::indicators::hilberttransform
