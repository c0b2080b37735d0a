#include "indicators/ao.hpp"

#include <algorithm>
#include <vector>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::ao {

using types::IndicatorError;

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<double> medprice,
                        std::span<double> short_sma) {
  State s;
  s.buffer = decltype(s.buffer)::new_ring(kLong);
  const std::size_t n = high.size();
  for (std::size_t i = 0; i < kLong && i < n && i < low.size(); ++i) {
    const double m = median_price(high[i], low[i]);
    s.buffer.push(m);
    if (i < kShort) {
      s.short_sum = s.short_sum + m;
    } else {
      s.short_sum = s.short_sum + (m - median_price(high[i - kShort], low[i - kShort]));
      if (i + short_sma.size() >= n && !short_sma.empty()) short_sma[i + short_sma.size() - n] = s.short_sum * 0.2;
    }
    if (i + medprice.size() >= n && !medprice.empty()) medprice[i + medprice.size() - n] = m;
    s.long_sum = s.long_sum + m;
  }
  return s;
}

State State::after(std::span<const double> high, std::span<const double> low, double short_sum, double long_sum) {
  ORVIK_ASSERT(high.size() >= kLong && low.size() == high.size(), "awesome oscillator state from fewer than 34 bars");
  const std::size_t n = high.size();
  State s{decltype(s.buffer)::new_ring(kLong), short_sum, long_sum};
  // The seed fills the ring from slot 0 and every later bar moves it one slot.
  s.buffer.index = n % kLong;
  for (std::size_t i = n - kLong; i < n; ++i) s.buffer.push(median_price(high[i], low[i]));
  return s;
}

namespace {

// The bars of one run, t = 0 .. n − 1: the sums are locals for the run (kept
// in the state, every bar would store and reload them, as the line stores
// might alias them), and the medians leaving the windows are taken again
// from their bars where the run holds them; only the first 34 bars read the
// ring, which the run leaves untouched until its end.
template <bool AnyExtra>
Sums run(const double* high, const double* low, std::size_t n, const double* ring, std::uint64_t index, Sums sums,
         double* ao, double short_multiplier, double long_multiplier, const Extras& extras) {
  // Slot (index + j) mod 34 holds the median of bar j − 34.
  const auto kept = [&](std::uint64_t back_from_slot) {
    return ring[back_from_slot >= kLong ? back_from_slot - kLong : back_from_slot];
  };
  const auto bar = [&](std::size_t t, double old_short, double old_long) {
    const double m = median_price(high[t], low[t]);
    const Averages<double> a = step(sums, m, old_short, old_long, short_multiplier, long_multiplier);
    ao[t] = a.ao;
    if constexpr (AnyExtra) {
      if (!extras.short_sma.empty()) extras.short_sma[t] = a.short_avg;
      if (!extras.long_sma.empty()) extras.long_sma[t] = a.long_avg;
      if (!extras.medprice.empty()) extras.medprice[t] = m;
    }
  };
  const std::size_t head = std::min<std::size_t>(n, kLong);
  std::size_t t = 0;
  for (; t < head && t < kShort; ++t) bar(t, kept(index + t + (kLong - kShort)), kept(index + t));
  for (; t < head; ++t) bar(t, median_price(high[t - kShort], low[t - kShort]), kept(index + t));
  for (; t < n; ++t)
    bar(t, median_price(high[t - kShort], low[t - kShort]), median_price(high[t - kLong], low[t - kLong]));
  return sums;
}

}  // namespace

void cycle_ao(std::span<const double> high, std::span<const double> low, State& s, std::span<double> ao,
              double short_multiplier, double long_multiplier, const Extras& extras) {
  auto& b = s.buffer;
  ORVIK_ASSERT(b.capacity == kLong && b.vals.size() == kLong && b.index < kLong,
               "awesome oscillator ring of other than 34 slots");
  const std::size_t n = high.size();
  if (n == 0) return;
  const Sums before{s.short_sum, s.long_sum};
  const bool any_extra = !extras.short_sma.empty() || !extras.long_sma.empty() || !extras.medprice.empty();
  const Sums sums = any_extra ? run<true>(high.data(), low.data(), n, b.vals.data(), b.index, before, ao.data(),
                                          short_multiplier, long_multiplier, extras)
                              : run<false>(high.data(), low.data(), n, b.vals.data(), b.index, before, ao.data(),
                                           short_multiplier, long_multiplier, extras);
  s.short_sum = sums.short_sum;
  s.long_sum = sums.long_sum;
  // The ring where pushing every median of the run would have left it.
  const std::uint64_t index = b.index;
  for (std::size_t t = n - std::min<std::size_t>(n, kLong); t < n; ++t)
    b.vals[(index + t) % kLong] = median_price(high[t], low[t]);
  b.prev_idx = (index + n - 1) % kLong;
  b.index = (index + n) % kLong;
}

namespace {

std::span<double> from(indicator_types::Line& v, std::size_t at) {
  return v.empty() ? std::span<double>{} : std::span<double>(v).subspan(at);
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>&,
                                                                      indicator_types::OptionalOutputs flags) {
  if (auto ok = common::validate_inputs(std::span<const std::span<const double>>(inputs), min_data()); !ok)
    return types::fail(ok.error());
  const auto [high, low] = inputs;
  const std::size_t n = high.size();
  indicator_types::Line ao(n - kLong);
  indicator_types::Line short_sma(indicator_types::selected(flags, 0) ? n - kShort : 0);
  indicator_types::Line long_sma(indicator_types::selected(flags, 1) ? n - kLong : 0);
  indicator_types::Line medprice(indicator_types::selected(flags, 2) ? n : 0);

  State s = State::init_state(high, low, medprice, short_sma);
  cycle_ao(high.subspan(kLong), low.subspan(kLong), s, ao, kShortMultiplier, kLongMultiplier,
           {from(short_sma, kLong - kShort), from(long_sma, 0), from(medprice, kLong)});

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(ao));
  result.outputs.push_back(std::move(short_sma));
  result.outputs.push_back(std::move(long_sma));
  result.outputs.push_back(std::move(medprice));
  result.state = IndicatorState{std::move(s), {kShortMultiplier, kLongMultiplier}};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Line ao(m);
  indicator_types::Line short_sma(indicator_types::selected(flags, 0) ? m : 0);
  indicator_types::Line long_sma(indicator_types::selected(flags, 1) ? m : 0);
  indicator_types::Line medprice(indicator_types::selected(flags, 2) ? m : 0);
  cycle_ao(inputs[0], inputs[1], state, ao, multipliers.first, multipliers.second, {short_sma, long_sma, medprice});
  indicator_types::Outputs outputs;
  outputs.reserve(4);
  outputs.push_back(std::move(ao));
  outputs.push_back(std::move(short_sma));
  outputs.push_back(std::move(long_sma));
  outputs.push_back(std::move(medprice));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  const auto& b = state.buffer;
  if (b.capacity != kLong || !b.is_valid_ring())
    return "invalid state: the ring must hold 34 slots with `index` and `prev_idx` below its capacity";
  return std::nullopt;
}

}  // namespace orvik::indicators::ao
