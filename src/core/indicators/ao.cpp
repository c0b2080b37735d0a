#include "indicators/ao.hpp"

#include <algorithm>
#include <cstring>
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

// Four doubles to an operation (one AVX instruction, or two SSE2 ones on the
// baseline) and a pair, each lane rounding as the scalar expression.
using v4d = double __attribute__((vector_size(32)));
using v2d = double __attribute__((vector_size(16)));

// The bars of one run, t = 0 .. n − 1, as step takes them. The medians go
// into a block on the stack first, four at a time, and each bar reads its
// median and the two leaving its windows from there instead of forming three
// medians from their bars; the block's first 34 cells carry the 34 medians
// before it (the ring's at the start, which the run leaves untouched until
// its end). The two sums are the lanes of one pair in a register for the
// run: GCC pairs them anyway, and as an aggregate it kept the pair in memory,
// the chain through a store and a load on every bar.
template <bool AnyExtra>
Sums run(const double* high, const double* low, std::size_t n, const double* ring, std::uint64_t index, const Sums& sums,
         double* ao, double short_multiplier, double long_multiplier, const Extras& extras) {
  constexpr std::size_t kBlock = 512;
  double med[kLong + kBlock];
  static_assert(sizeof(Sums) == sizeof(v2d));
  v2d acc;
  std::memcpy(&acc, &sums, sizeof acc);
  const v2d multiplier{short_multiplier, long_multiplier};
  // Slot (index + j) mod 34 holds the median of bar j − 34.
  for (std::size_t j = 0; j < kLong; ++j) med[j] = ring[(index + j) % kLong];
  for (std::size_t t0 = 0; t0 < n; t0 += kBlock) {
    const std::size_t len = std::min(kBlock, n - t0);
    double* const m = med + kLong;
    const double* const short_out = m - kShort;
    const double* const long_out = med;
    std::size_t k = 0;
    for (; k + 4 <= len; k += 4) {
      v4d h, l;
      std::memcpy(&h, high + t0 + k, sizeof h);
      std::memcpy(&l, low + t0 + k, sizeof l);
      const v4d mid = (h + l) * 0.5;  // median_price, four at a time
      std::memcpy(m + k, &mid, sizeof mid);
    }
    for (; k < len; ++k) m[k] = median_price(high[t0 + k], low[t0 + k]);
    for (std::size_t i = 0; i < len; ++i) {
      acc = acc + (v2d{m[i], m[i]} - v2d{short_out[i], long_out[i]});
      const v2d avg = multiplier * acc;
      ao[t0 + i] = avg[0] - avg[1];
      if constexpr (AnyExtra) {
        if (!extras.short_sma.empty()) extras.short_sma[t0 + i] = avg[0];
        if (!extras.long_sma.empty()) extras.long_sma[t0 + i] = avg[1];
        if (!extras.medprice.empty()) extras.medprice[t0 + i] = m[i];
      }
    }
    // The last 34 medians lead the next block (only a full block has one).
    if (len == kBlock) std::copy(med + kBlock, med + kBlock + kLong, med);
  }
  Sums after;
  std::memcpy(&after, &acc, sizeof acc);
  return after;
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
