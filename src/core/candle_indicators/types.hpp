#pragma once
// The candle shapes a bar is classified into, and the forecast every pattern
// carries. The classification is a pure function of one bar and the body
// average before it.
#include <cstdint>
#include <string_view>

namespace orvik::candle_indicators::pattern_test {
struct EmaState;
}

namespace orvik::candle_indicators::types {

// What a completed pattern suggests; one byte. The core's forecast filter is
// one of these values, or kAllForecasts.
enum class ForecastType : std::uint8_t {
  BearishReversal = 0,
  BullishReversal = 1,
  BearishContinuation = 2,
  BullishContinuation = 3,
  BearishReversalOrContinuation = 4,
  BullishReversalOrContinuation = 5,
};
inline constexpr std::size_t kForecastCount = 6;
inline constexpr std::uint8_t kAllForecasts = 255;

constexpr std::string_view name(ForecastType f) {
  switch (f) {
    case ForecastType::BearishReversal: return "BearishReversal";
    case ForecastType::BullishReversal: return "BullishReversal";
    case ForecastType::BearishContinuation: return "BearishContinuation";
    case ForecastType::BullishContinuation: return "BullishContinuation";
    case ForecastType::BearishReversalOrContinuation: return "BearishReversalOrContinuation";
    case ForecastType::BullishReversalOrContinuation: return "BullishReversalOrContinuation";
  }
  return "";
}

// Tri-state answers of the shadow and colour tests.
inline constexpr std::uint8_t kNo = 0, kYes = 1, kUndecided = 2;

// The per-bar scratch record between the word builder and get_type_fast: the
// builder sets `long_range`; the classification decides the tri-states it
// needs (and forces the shadow answers of four dojis); the builder decides
// whatever is still undecided by the same rules.
struct ShapeTests {
  bool long_range = false;
  std::uint8_t bullish = kUndecided;
  std::uint8_t upper_long = kUndecided;
  std::uint8_t lower_long = kUndecided;
};

// A candle type as (group, index in group); group 4 has one type and ignores
// its index. The type's bit in a CandleBits word is kGroupFirstBit[group] + index.
struct CandleType {
  std::uint8_t group;
  std::uint8_t index;
};
inline constexpr std::uint8_t kGroupFirstBit[5] = {0, 6, 11, 17, 20};
constexpr unsigned type_bit(CandleType t) { return t.group == 4 ? 20u : kGroupFirstBit[t.group] + t.index; }

// The shadow-length test: p lies at least k bodies outside the body (ends of
// the body count as inside; NaN open or close fails every test).
bool long_outside(double p, double open, double close, double k);

struct CandleTypes {
  // Reads only ema.ema_body (the body average before this bar).
  static CandleType get_type_fast(ShapeTests& tests, const pattern_test::EmaState& ema, double open, double high,
                                  double low, double close);
};

}  // namespace orvik::candle_indicators::types
