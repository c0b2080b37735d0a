/*
 * Maps a one-byte pattern value to its fixed description, and a text name back to the value. The
 * value doubles as the index into one constant table, so the small accessors and get_info all read
 * the same row, while find goes the other way by scanning the variant texts. A compile-time check
 * walks the whole table and stops the build when its rows break the rules that the lookups and the
 * numbering depend on. Nothing here changes at run time, so calls may come in any order and from
 * several threads.
 */
#pragma once
// The 77 patterns the recogniser reports: their values, texts, lengths and
// forecasts. One table, indexed by the pattern's value; the texts reach the
// user exactly as written here (spellings included).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "candle_indicators/types.hpp"

namespace orvik::candle_indicators::candle_patterns {

using types::ForecastType;

// One byte; 0-11 span one bar, 12-45 two, 46-73 three, 74-76 four.
enum class CandlePattern : std::uint8_t {
  // The numbers are written out because they are data: each is a row index in kCatalogue, and the
  // related column names patterns by bare number. Renumbering a pattern therefore means moving its
  // row and changing any row that refers to it.
  BearishStrongLine = 0,
  BearishBelthold = 1,
  SouthernDoji = 2,
  BullishBeltHold = 3,
  GappingDownDoji = 4,
  NorthernDoji = 5,
  // The only one-bar pattern with a related one: its row leads to 31, TwoCandleShootingStar. The
  // link runs one way, since row 31 holds 255.
  OneCandleShootingStar = 6,
  Hammer = 7,
  BullishStrongLine = 8,
  HangingMan = 9,
  TakuriLine = 10,
  GappingUpDoji = 11,
  BullishDojiStar = 12,
  Piercing = 13,
  TweezersTop = 14,
  BearishDojiStar = 15,
  KickingDown = 16,
  BearishMeetingLines = 17,
  BullishMeetingLines = 18,
  // Related to 72, ThreeOutsideUp, as 22 is to 51, ThreeOutsideDown: a two-bar pattern leads to
  // one of three bars.
  BullishEngulfing = 19,
  InNeck = 20,
  TurnDown = 21,
  BearishEngulfing = 22,
  TurnUp = 23,
  BearishTasukiLine = 24,
  // Leads to 59, ThreeInsideDown, and 26 leads to 49, ThreeInsideUp. The cross forms, 43 and 44,
  // have no related pattern.
  BearishHarami = 25,
  BullishHarami = 26,
  InvertedHammer = 27,
  KickingUp = 28,
  RisingWindow = 29,
  BearishSeparatingLines = 30,
  TwoCandleShootingStar = 31,
  OnNeck = 32,
  HomingPigeon = 33,
  DescendingHawk = 34,
  DarkCloudCover = 35,
  TweezersBottom = 36,
  BullishTasukiLine = 37,
  Thrusting = 38,
  FallingWindow = 39,
  TwoBlackGappingCandles = 40,
  MatchingLow = 41,
  MatchingHigh = 42,
  BullishHaramiCross = 43,
  BearishHaramiCross = 44,
  BullishSeparatingLines = 45,
  UpsideGapTwoCrows = 46,
  ThreeBlackCrows = 47,
  AdvanceBlock = 48,
  ThreeInsideUp = 49,
  BearishAbandonedBaby = 50,
  ThreeOutsideDown = 51,
  EveningDojiStar = 52,
  BearSideBySideWhiteLines = 53,
  ThreeWhiteSoldiers = 54,
  BullSidebySideWhiteLines = 55,
  BearishTriStar = 56,
  UpsideGapThreeMethods = 57,
  UpsideTasukiGap = 58,
  ThreeInsideDown = 59,
  Collapsingdojistar = 60,
  EveningStar = 61,
  BullishTriStar = 62,
  UniqueThreeRiverBottom = 63,
  BullAbandonedBaby = 64,
  TwoCrows = 65,
  Deliberation = 66,
  ThreeStarsInTheSouth = 67,
  DownsideTasukiGap = 68,
  IdenticalThreeCrows = 69,
  DownsideGapThreemethods = 70,
  MorningStar = 71,
  ThreeOutsideUp = 72,
  MorningDojiStar = 73,
  ConcealingBabySwallow = 74,
  BearishThreeLineStrike = 75,
  BullishThreeLineStrike = 76,
};
// Also the answer of find for "no such text", which works because the last valid value is 76. As
// the array size it guards the row count too: a 78th row would not compile, and a missing one
// would leave a zeroed last row whose 0 bars fail the check below.
inline constexpr std::size_t kPatternCount = 77;
// The largest value a byte holds, well clear of 0-76. The rows spell it as a plain 255, so the
// constant and the rows must change together.
inline constexpr std::uint8_t kNoRelatedPattern = 255;

// A row does not store its own number; its position in the table is its only link to the
// enumerator. All texts are views of string literals, so copies of them stay valid for the whole
// run.
struct CatalogueRow {
  // The key that find compares, and so the one text that must be unique.
  std::string_view variant;        // the text form of the value
  std::string_view full_name;
  // Rows 40 and 60 hold letters outside ASCII, so size() counts bytes, not characters: "rōsoku"
  // has 6 letters but 7 bytes. Code that pads or cuts this text must allow for it.
  std::string_view japanese_name;  // UTF-8
  // Because of the shared text, an identifier cannot be turned back into one value; use variant
  // where a round trip is needed.
  std::string_view identifier;     // not unique: 25 and 44 share one
  std::uint8_t bars;
  ForecastType forecast;
  // Held as a raw byte so that it can also carry 255, which is no enumerator. Compare it with
  // kNoRelatedPattern before converting it to a CandlePattern.
  std::uint8_t related;  // a related pattern of more bars, or kNoRelatedPattern
};

// Row n must describe the enumerator with value n; the trailing numbers are there to keep this
// visible. The fields are filled by position, and the first four are all texts, so two of them
// swapped would still compile.
inline constexpr std::array<CatalogueRow, kPatternCount> kCatalogue = {{
    {"BearishStrongLine", "Bearish Strong Line", "Yorikiri Sen", "bearishstrongline", 1, ForecastType::BearishReversalOrContinuation, 255},  // 0
    {"BearishBelthold", "Bearish Belt Hold", "Yorikiri", "bearishbelthold", 1, ForecastType::BearishReversal, 255},  // 1
    {"SouthernDoji", "Southern Doji", "Minami no Doji", "sourtherndoji", 1, ForecastType::BullishReversal, 255},  // 2
    {"BullishBeltHold", "Bullish Belt Hold", "Yorikiri", "bullishbelthold", 1, ForecastType::BullishReversal, 255},  // 3
    {"GappingDownDoji", "Gapping Down Doji", "Shita-hanare Doji", "gapdowndoji", 1, ForecastType::BearishContinuation, 255},  // 4
    {"NorthernDoji", "Northern Doji", "Kita no Doji", "northerndoji", 1, ForecastType::BearishReversal, 255},  // 5
    {"OneCandleShootingStar", "One-Candle Shooting Star", "Nagare Boshi", "onecandleshootingstar", 1, ForecastType::BearishReversal, 31},  // 6
    {"Hammer", "Hammer", "kanazuchi", "hammer", 1, ForecastType::BullishReversal, 255},  // 7
    {"BullishStrongLine", "Bullish Strong Line", "Yorikiri Sen", "bullishstrongline", 1, ForecastType::BullishReversalOrContinuation, 255},  // 8
    {"HangingMan", "Hanging Man", "kubitsuri", "hangingman", 1, ForecastType::BearishReversal, 255},  // 9
    {"TakuriLine", "Takuri Line", "takuri", "takuriline", 1, ForecastType::BullishReversal, 255},  // 10
    {"GappingUpDoji", "Gapping Up Doji", "Ue-hanare Doji", "gapupdoji", 1, ForecastType::BullishContinuation, 255},  // 11
    {"BullishDojiStar", "Bullish Doji Star", "Doji Bike", "bullishdojistar", 2, ForecastType::BullishReversal, 255},  // 12
    {"Piercing", "Piercing", "kirikomi", "piercing", 2, ForecastType::BullishReversal, 255},  // 13
    {"TweezersTop", "Tweezers Top", "Kenukitenjo", "tweezerstop", 2, ForecastType::BearishReversal, 255},  // 14
    {"BearishDojiStar", "Bearish Doji Star", "Doji Bike", "bearishdojistar", 2, ForecastType::BearishReversal, 255},  // 15
    {"KickingDown", "Kicking Down", "Keri Ashi", "kickingdown", 2, ForecastType::BearishReversalOrContinuation, 255},  // 16
    {"BearishMeetingLines", "Bearish Meeting Lines", "Deaisen", "bearishmeetinglines", 2, ForecastType::BearishReversal, 255},  // 17
    {"BullishMeetingLines", "Bullish Meeting Lines", "Deaisen", "bullishmeetinglines", 2, ForecastType::BullishReversal, 255},  // 18
    {"BullishEngulfing", "Bullish Engulfing", "Tsutsumi", "bullishengulfing", 2, ForecastType::BullishReversal, 72},  // 19
    {"InNeck", "In Neck", "Irikubi", "inneck", 2, ForecastType::BearishContinuation, 255},  // 20
    {"TurnDown", "Turn Down", "Kotowaru", "turndown", 2, ForecastType::BearishReversal, 255},  // 21
    {"BearishEngulfing", "Bearish Engulfing", "Tsutsumi", "bearishengulfing", 2, ForecastType::BearishReversal, 51},  // 22
    {"TurnUp", "Turn UP", "Arawareru", "turnup", 2, ForecastType::BullishReversal, 255},  // 23
    {"BearishTasukiLine", "Bearish Tasuki Line", "Tasuki", "bearishtasukiline", 2, ForecastType::BearishReversal, 255},  // 24
    {"BearishHarami", "Bearish Harami", "Harami", "bearishharami", 2, ForecastType::BearishReversal, 59},  // 25
    {"BullishHarami", "Bullish Harami", "Harami", "bullishharami", 2, ForecastType::BullishReversal, 49},  // 26
    {"InvertedHammer", "Inverted Hammer", "Tohba", "invertedhammer", 2, ForecastType::BullishReversal, 255},  // 27
    {"KickingUp", "Kicking Up", "Keri Ashi", "kickingup", 2, ForecastType::BullishReversalOrContinuation, 255},  // 28
    {"RisingWindow", "Rising Window", "Agarikumo", "risingwindow", 2, ForecastType::BullishContinuation, 255},  // 29
    {"BearishSeparatingLines", "Bearish Separating Lines", "Iki Chigai Sen", "bearishseparatinglines", 2, ForecastType::BearishContinuation, 255},  // 30
    {"TwoCandleShootingStar", "Two Candle Shooting Star", "Nagare Boshi", "twocandleshootingstar", 2, ForecastType::BearishReversal, 255},  // 31
    {"OnNeck", "On Neck", "Atekubi", "onneck", 2, ForecastType::BearishContinuation, 255},  // 32
    {"HomingPigeon", "Homing Pigeon", "shita banare kobato gaeshi", "homingpigeon", 2, ForecastType::BullishReversal, 255},  // 33
    {"DescendingHawk", "Descending Hawk", "kakouchu no taka", "descendinghawk", 2, ForecastType::BearishReversal, 255},  // 34
    {"DarkCloudCover", "Dark Cloud Cover", "Kumo no Ura", "darkcloudcover", 2, ForecastType::BearishReversal, 255},  // 35
    {"TweezersBottom", "Tweezers Bottom", "Kenukizoko", "tweezersbottom", 2, ForecastType::BullishReversal, 255},  // 36
    {"BullishTasukiLine", "Bullish Tasuki Line", "Tasuki", "bullishtasukiline", 2, ForecastType::BullishReversal, 255},  // 37
    {"Thrusting", "Thrusting", "Sashikomi", "thrusting", 2, ForecastType::BearishContinuation, 255},  // 38
    {"FallingWindow", "Falling Window", "Shitakage", "fallingwindow", 2, ForecastType::BearishContinuation, 255},  // 39
    {"TwoBlackGappingCandles", "Two Black Gapping Candles", "Nihon no kuroi madoake rōsoku ashi", "twoblackgappingcandles", 2, ForecastType::BearishContinuation, 255},  // 40
    {"MatchingLow", "Matching Low", "Niten Zoko / Knuki", "matchinglow", 2, ForecastType::BullishReversal, 255},  // 41
    {"MatchingHigh", "Matching High", "Niten Tenjo", "matchinghigh", 2, ForecastType::BearishReversal, 255},  // 42
    {"BullishHaramiCross", "Bullish Harami Cross", "Harami yose sen", "bullishharamicross", 2, ForecastType::BullishReversal, 255},  // 43
    {"BearishHaramiCross", "Bearish Harami Cross", "Harami yose sen", "bearishharami", 2, ForecastType::BearishReversal, 255},  // 44
    {"BullishSeparatingLines", "Bullish Separating Lines", "Iki Chigai Sen", "bullishseparatinglines", 2, ForecastType::BullishContinuation, 255},  // 45
    {"UpsideGapTwoCrows", "Upside Gap Two Crows", "shita banare niwa garasu", "upsidegaptwocrows", 3, ForecastType::BearishReversal, 255},  // 46
    {"ThreeBlackCrows", "Three Black Crows", "Sanba Garasu", "threeblackcrows", 3, ForecastType::BearishReversal, 255},  // 47
    {"AdvanceBlock", "Advance Block", "Sakizumari", "advanceblock", 3, ForecastType::BearishReversal, 255},  // 48
    {"ThreeInsideUp", "Three Inside Up", "Sanpei Fukajou", "threeinsideup", 3, ForecastType::BullishReversal, 255},  // 49
    {"BearishAbandonedBaby", "Bearish Abandoned Baby", "Sute go", "bearabandonedbaby", 3, ForecastType::BearishReversal, 255},  // 50
    {"ThreeOutsideDown", "Three Outside Down", "Sanpei Gaishi", "threeoutsidedown", 3, ForecastType::BearishReversal, 255},  // 51
    {"EveningDojiStar", "Evening Doji Star", "Yoi no myojyo doji bike minamijyuji set", "eveningdojistar", 3, ForecastType::BearishReversal, 255},  // 52
    {"BearSideBySideWhiteLines", "Bearish Side by Side White Lines", "Narabi aka", "bearsidebysidewhitelines", 3, ForecastType::BearishContinuation, 255},  // 53
    {"ThreeWhiteSoldiers", "Three White Soldiers", "Sanpei", "threewhitesoldiers", 3, ForecastType::BullishReversal, 255},  // 54
    {"BullSidebySideWhiteLines", "Bullish Side by Side White Lines", "Uwappanare narabi aka", "bullsidebysidewhitelines", 3, ForecastType::BullishContinuation, 255},  // 55
    {"BearishTriStar", "Bearish Tri-Star", "santen boshi", "bearishtristar", 3, ForecastType::BearishReversal, 255},  // 56
    {"UpsideGapThreeMethods", "Upside Gap Three Methods", "Uwa banare tasuki", "upsidegapthreemethods", 3, ForecastType::BullishContinuation, 255},  // 57
    {"UpsideTasukiGap", "Upside Tasuki Gap", "Uwa banare tasuki", "upsidetasukigap", 3, ForecastType::BullishContinuation, 255},  // 58
    {"ThreeInsideDown", "Three Inside Down", "Sanpei Fukakudari", "threeinsidedown", 3, ForecastType::BearishReversal, 255},  // 59
    {"Collapsingdojistar", "Collapsing Doji Star", "Hōkai suru Dōjī Sutā", "collapsingdojistar", 3, ForecastType::BearishReversal, 255},  // 60
    {"EveningStar", "Evening Star", "Sankawa yoi no myojyo", "eveningstar", 3, ForecastType::BearishReversal, 255},  // 61
    {"BullishTriStar", "Bullish Tri-Star", "Santen boshi", "bullishtristar", 3, ForecastType::BullishReversal, 255},  // 62
    {"UniqueThreeRiverBottom", "Unique Three River Bottom", " sankawa soko zuka", "uniquethreeriverbottom", 3, ForecastType::BullishReversal, 255},  // 63
    {"BullAbandonedBaby", "Bullish Abandoned Baby", "Sute go", "bullabandonedbaby", 3, ForecastType::BullishReversal, 255},  // 64
    {"TwoCrows", "Two Crows", "Niwa Garasu", "twocrows", 3, ForecastType::BearishReversal, 255},  // 65
    {"Deliberation", "Deliberation", "Sakizumari", "deliberation", 3, ForecastType::BearishReversal, 255},  // 66
    {"ThreeStarsInTheSouth", "Three Stars In The South", "Kyoku no santen boshi", "threestarsinthesouth", 3, ForecastType::BullishReversal, 255},  // 67
    {"DownsideTasukiGap", "Downside Tasuki Gap", "Shita banare tasuki", "downsidetasukigap", 3, ForecastType::BearishContinuation, 255},  // 68
    {"IdenticalThreeCrows", "Identical Three Crows", "Doji sanba garasu", "identicalthreecrows", 3, ForecastType::BearishReversal, 255},  // 69
    {"DownsideGapThreemethods", "Downside Gap Three Methods", "Kyoku no santen boshi", "downsidegapthreemethods", 3, ForecastType::BearishContinuation, 255},  // 70
    {"MorningStar", "Morning Star", "Sankawa ake no myojyo", "morningstar", 3, ForecastType::BullishReversal, 255},  // 71
    {"ThreeOutsideUp", "Three Outside Up", "Sanpei Gaishi", "threeoutsideup", 3, ForecastType::BullishReversal, 255},  // 72
    {"MorningDojiStar", "Morning Doji Star", "Ake no myojyo doji bike", "morningdojistar", 3, ForecastType::BullishReversal, 255},  // 73
    {"ConcealingBabySwallow", "Concealing Baby Swallow", "kotsubame tsutsumi", "concealingbabyswallow", 4, ForecastType::BullishReversal, 255},  // 74
    {"BearishThreeLineStrike", "Bearish Three Line Strike", "Santeuchi", "bearishthreelinestrike", 4, ForecastType::BearishContinuation, 255},  // 75
    {"BullishThreeLineStrike", "Bullish Three Line Strike", "Santeuchi", "bullishthreelinestrike", 4, ForecastType::BullishContinuation, 255},  // 76
}};

// Precondition: p is one of the enumerators. The index is not checked, and a byte such as 77 cast
// to CandlePattern would read past the table. The reference is to static storage, so it never
// dangles.
constexpr const CatalogueRow& row(CandlePattern p) { return kCatalogue[static_cast<std::size_t>(p)]; }
// The inverse of find: for each enumerator, find(name(p)) gives back its number, as the
// consistency check proves at compile time.
constexpr std::string_view name(CandlePattern p) { return row(p).variant; }
constexpr std::uint8_t bar_count(CandlePattern p) { return row(p).bars; }
constexpr ForecastType forecast(CandlePattern p) { return row(p).forecast; }

// What get_info answers: views of the static texts, nothing allocated.
struct PatternInfo {
  // This is the row's identifier, not its variant, so patterns 25 and 44 give the same id here.
  std::string_view id;
  std::string_view full_name;
  std::string_view japanese_name;
  std::uint64_t bar_count;
  ForecastType forecast;
  // Still a raw byte, with 255 for none, as in the table.
  std::uint8_t related_pattern;
};

// Same precondition as row, which it calls. For Hammer the result has id "hammer", 1 bar and
// related_pattern 255.
constexpr PatternInfo get_info(CandlePattern p) {
  const CatalogueRow& r = row(p);
  // Filled by position in the order of PatternInfo, which differs from the row's: identifier comes
  // first and variant is left out. The bar count widens from one byte to 64 bits, which brace
  // initialisation allows.
  return {r.identifier, r.full_name, r.japanese_name, r.bars, r.forecast, r.related};
}

// The value whose text form is `variant`; kPatternCount when none is.
constexpr std::size_t find(std::string_view variant) {
  // An exact, case-sensitive comparison with the variant alone: "Hammer" gives 7, while the
  // identifier "hammer" and an empty text find nothing. The first match wins, which the uniqueness
  // test below relies on.
  for (std::size_t i = 0; i < kPatternCount; ++i)
    if (kCatalogue[i].variant == variant) return i;
  // One past the last row, so a caller must test for it before casting the result to CandlePattern
  // or indexing the table.
  return kPatternCount;
}

namespace detail {
// Has to be constexpr, like find which it calls, for the static_assert below to evaluate it. It
// returns false at the first broken rule, and the assertion's one message covers them all.
constexpr bool catalogue_is_consistent() {
  // The braces zero the counters; counting up from unset values would not be a constant
  // expression.
  std::size_t per_forecast[types::kForecastCount] = {};
  for (std::size_t i = 0; i < kPatternCount; ++i) {
    const auto& r = kCatalogue[i];
    // The bar count follows from the position alone: 11 gives 1, 12 gives 2, 46 gives 3 and 74
    // gives 4. A pattern added to a group shifts the later values, so these limits move with it.
    const std::uint8_t bars = i < 12 ? 1 : i < 46 ? 2 : i < 74 ? 3 : 4;
    if (r.bars != bars) return false;
    // find stops at the first equal text, so a repeated name shows up at its second row: were row
    // 44 also called "BearishHarami", find would return 25, not 44.
    if (find(r.variant) != i) return false;  // variant names are unique
    ++per_forecast[static_cast<std::size_t>(r.forecast)];
    // The test for 255 must come first, as 255 is no valid index. Any other number beyond the
    // table stops the build too, because reading there is not a constant expression. A related
    // pattern needs strictly more bars (19 has 2, its 72 has 3), so following the links can never
    // loop.
    if (r.related != kNoRelatedPattern && kCatalogue[r.related].bars <= r.bars) return false;
  }
  // Indexed by the numeric value of ForecastType: bearish reversal, bullish reversal, bearish
  // continuation, bullish continuation, then the two mixed kinds. The counts add up to 77.
  // Changing one row from bearish reversal to bearish continuation means 28 and 12 here instead of
  // 29 and 11.
  const std::size_t expected[types::kForecastCount] = {29, 26, 11, 7, 2, 2};
  for (std::size_t f = 0; f < types::kForecastCount; ++f)
    if (per_forecast[f] != expected[f]) return false;
  return true;
}
}  // namespace detail
// Evaluated wherever this header is included, at no cost at run time. It must stand after the
// table and the function, since both have to be complete to be used in a constant expression.
static_assert(detail::catalogue_is_consistent(), "catalogue: bar groups, unique variants or forecast counts broken");

}  // namespace orvik::candle_indicators::candle_patterns
