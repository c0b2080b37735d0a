/*
 * Gives core operations a one-byte error kind and a result type built on std::expected, plus the
 * enums that describe an indicator and how it is drawn. A failing operation returns fail(kind) in
 * place of its value, and the kind is later turned into text by display or name, depending on the
 * message wording. These text functions are constexpr and return views of string literals, so a
 * view stays valid for the whole run.
 */
#pragma once
// Error kinds, indicator categories and drawing kinds shared by every indicator.
#include <cstdint>
#include <expected>
#include <string_view>

namespace orvik::types {

enum class IndicatorError : std::uint8_t {
  InvalidInputs = 0,
  NotEnoughData = 1,
  InvalidOptions = 2,
  InvalidIndicatorState = 3,
};

// The text users read in the first message wording.
constexpr std::string_view display(IndicatorError e) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // kind added without its text. The return after the switch covers a value cast from outside the
  // enumerators.
  switch (e) {
    case IndicatorError::InvalidInputs: return "Invalid inputs provided for the indicator calculation";
    case IndicatorError::NotEnoughData: return "Not enough data input parameter";
    case IndicatorError::InvalidOptions: return "Invalid options provided";
    case IndicatorError::InvalidIndicatorState: return "Invalid state inputs provided";
  }
  return "";
}

// The kind's identifier, used by the second message wording.
constexpr std::string_view name(IndicatorError e) {
  switch (e) {
    case IndicatorError::InvalidInputs: return "InvalidInputs";
    case IndicatorError::NotEnoughData: return "NotEnoughData";
    case IndicatorError::InvalidOptions: return "InvalidOptions";
    case IndicatorError::InvalidIndicatorState: return "InvalidIndicatorState";
  }
  return "";
}

enum class IndicatorType : std::uint8_t {
  Trend, Momentum, Volume, Volatility, Price, Cycle, CandleStick, Math, Other,
};

constexpr std::string_view name(IndicatorType t) {
  switch (t) {
    case IndicatorType::Trend: return "Trend";
    case IndicatorType::Momentum: return "Momentum";
    case IndicatorType::Volume: return "Volume";
    case IndicatorType::Volatility: return "Volatility";
    case IndicatorType::Price: return "Price";
    case IndicatorType::Cycle: return "Cycle";
    case IndicatorType::CandleStick: return "CandleStick";
    case IndicatorType::Math: return "Math";
    case IndicatorType::Other: return "Other";
  }
  return "";
}

enum class DisplayType : std::uint8_t { Overlay, Indicator, Volume, Price };

constexpr std::string_view name(DisplayType t) {
  switch (t) {
    case DisplayType::Overlay: return "Overlay";
    case DisplayType::Indicator: return "Indicator";
    case DisplayType::Volume: return "Volume";
    case DisplayType::Price: return "Price";
  }
  return "";
}

// Every fallible core operation answers with this.
template <class T>
using Result = std::expected<T, IndicatorError>;

// Names no value type, so the same call converts to Result<T> for whichever T the calling function
// returns.
inline std::unexpected<IndicatorError> fail(IndicatorError e) { return std::unexpected(e); }

}  // namespace orvik::types
