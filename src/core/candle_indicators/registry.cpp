#include "candle_indicators/registry.hpp"

#include <cmath>

#include "candle_indicators/generated_registry.hpp"
#include "candle_indicators/pattern_test.hpp"
#include "fault.hpp"

namespace orvik::candle_indicators::registry {

namespace {

using lazy::bit;

constexpr std::uint16_t bits_below(unsigned n) { return static_cast<std::uint16_t>((1u << n) - 1); }

constexpr std::uint16_t kPrePair = bit(lazy::OpenAboveMid) | bit(lazy::OpenInBody);
constexpr std::uint16_t kClosePair = bit(lazy::CloseAboveMid) | bit(lazy::CloseInBody);
constexpr std::uint16_t kShadowPair = bit(lazy::LongLowerShadow) | bit(lazy::LongUpperShadow);

bool within(double x, double lo, double hi) { return lo <= x && x <= hi; }

// Which relation bits of candle N are decided together when a condition
// asks for the gap group: the whole group when one candle lies wholly above
// or below the other, smaller groups when only the bodies are apart.
std::uint16_t gap_group(const Prices& p, std::size_t j) {
  const double top_n = std::fmax(p.open[j], p.close[j]), bottom_n = std::fmin(p.open[j], p.close[j]);
  const double top_p = std::fmax(p.open[j - 1], p.close[j - 1]), bottom_p = std::fmin(p.open[j - 1], p.close[j - 1]);
  if (p.low[j] > p.high[j - 1] || p.low[j - 1] > p.high[j]) return bits_below(10);
  const std::uint16_t ranges = bit(lazy::HighInRange) | bit(lazy::LowInRange);
  if (bottom_n > top_p) return bits_below(6) | ranges;
  if (bottom_p > top_n) return kPrePair | kClosePair | bit(lazy::LowAboveMid) | bit(lazy::LowInBody) | ranges;
  return kPrePair | kClosePair | ranges;
}

// Decides the relation bits of candle N (window position j >= 1, bar `bar`)
// that condition c tests and N has not decided yet, with the bits usually
// needed beside them. Every value written is its formula's.
void decide(CandleBits& n, const BarCondition& c, const Prices& p, std::size_t bar) {
  const std::uint16_t computed = n.lazy_computed;
  const std::uint16_t needed = c.lazy_mask & static_cast<std::uint16_t>(~computed);
  if (needed == 0) return;
  std::uint16_t set = needed;
  bool full = false;
  if (c.full_relations && !(computed & bit(lazy::EngulfsBody))) {
    set |= bits_below(13);
    full = true;
  } else if (c.gap_first && !(computed & bit(lazy::OpenInBody))) {
    set |= gap_group(p, bar);
  }
  if (set & kPrePair) set |= kPrePair;
  if (set & kClosePair) set |= kClosePair;
  if (set & kShadowPair) set |= kShadowPair;
  set &= static_cast<std::uint16_t>(~computed);
  std::uint16_t value = relation_bits(p, bar, set);
  // A full pass also settles BodyLarger when the body engulfs the previous one.
  if (full && (value & bit(lazy::EngulfsBody)) && !(computed & bit(lazy::BodyLarger))) {
    set |= bit(lazy::BodyLarger);
    value |= relation_bits(p, bar, bit(lazy::BodyLarger));
  }
  n.lazy_value = static_cast<std::uint16_t>((n.lazy_value & ~set) | value);
  n.lazy_computed = static_cast<std::uint16_t>(computed | set);
}

}  // namespace

std::uint16_t relation_bits(const Prices& p, std::size_t j, std::uint16_t which) {
  const double open = p.open[j], high = p.high[j], low = p.low[j], close = p.close[j];
  const double p_open = p.open[j - 1], p_high = p.high[j - 1], p_low = p.low[j - 1], p_close = p.close[j - 1];
  const double top = std::fmax(open, close), bottom = std::fmin(open, close);
  const double p_top = std::fmax(p_open, p_close), p_bottom = std::fmin(p_open, p_close);
  const double mid = (p_bottom + p_top) * 0.5;
  const double body = std::fabs(open - close), p_body = std::fabs(p_open - p_close);
  const bool v[16] = {
      open > mid,
      within(open, p_bottom, p_top),
      close > mid,
      within(close, p_bottom, p_top),
      high > mid,
      within(high, p_bottom, p_top),
      within(high, p_low, p_high),
      low > mid,
      within(low, p_bottom, p_top),
      within(low, p_low, p_high),
      top >= p_top && p_bottom >= bottom && (top > p_top || p_bottom > bottom),
      within(p_high, bottom, top),
      within(p_low, bottom, top),
      bottom - low >= body + body,
      high - top >= body + body,
      body > p_body,
  };
  std::uint16_t out = 0;
  for (unsigned i = 0; i < 16; ++i)
    if (v[i]) out |= bit(i);
  return out & which;
}

std::optional<std::vector<CandlePattern>> get_validated_patterns_with_group_trend_dispatch(
    const PatternDefinitionRegister& reg, std::span<CandleBits> window, std::size_t n, const Prices& prices,
    std::size_t t, const pattern_test::State& state, const RangeTable& ranges) {
  std::optional<std::vector<CandlePattern>> out;
  if (n == 0) return out;
  ORVIK_ASSERT(n <= window.size(), "candle count beyond the window");
  const std::uint32_t w = window[n - 1].mandatory;
  std::size_t g;
  if (w & type::kGroupMask[0]) g = 0;
  else if (w & type::kGroupMask[1]) g = 1;
  else if (w & type::kGroupMask[2]) g = 2;
  else if (w & type::kGroupMask[3]) g = 3;
  else return out;  // LongBodyLongShadow (or no type) completes nothing
  const std::size_t direction = 2 * ((w & flag::CloseUp) != 0) + ((w & flag::Bullish) != 0);

  for (std::size_t k = 1; k < n && k <= kLengths; ++k) {
    const std::span<CandleBits> candles = window.subspan(n - 1 - k, k + 1);
    const std::size_t bucket = 8 * g + 4 * ((candles[0].mandatory & flag::UpTrend) != 0) + direction;
    const std::span<const PatternDefinition> defs = reg.definitions(k);
    const Range range = ranges[k - 1][bucket];
    ORVIK_ASSERT(range.start <= range.end && range.end <= defs.size(), "a bucket range outside its table");
    for (std::size_t i = range.start; i < range.end; ++i) {
      const PatternDefinition& d = defs[i];
      const auto& c = d.conditions;
      if (d.lazy_any != 0) {
        // Every candle's type and flags first: no relation bit is decided
        // for a definition those already rule out.
        bool pass = true;
        for (std::size_t j = k; pass && j >= 1; --j) pass = c[j].mandatory_passes(candles[j].mandatory);
        if (pass && d.test_before) pass = c[0].mandatory_passes(candles[0].mandatory);
        if (!pass) continue;
        ORVIK_ASSERT(t >= k && t < prices.open.size() && t < prices.high.size() && t < prices.low.size() &&
                         t < prices.close.size(),
                     "bar index outside the price series");
        // The candle before carries no relation bits (checked with the table).
        for (std::size_t j = 1; j <= k; ++j) decide(candles[j], c[j], prices, t - k + j);
      }
      bool pass = true;
      for (std::size_t j = k; pass && j >= 1; --j)
        pass = c[j].mandatory_passes(candles[j].mandatory) && c[j].lazy_passes(candles[j]);
      if (pass && d.test_before) pass = c[0].mandatory_passes(candles[0].mandatory) && c[0].lazy_passes(candles[0]);
      if (!pass || !generated_registry::calc(d.pattern, prices, t, state, candles)) continue;
      if (!out) out.emplace();
      out->push_back(d.pattern);
    }
  }
  return out;
}

}  // namespace orvik::candle_indicators::registry
