/*
 * Turns text tables of candle patterns into compile-time bit conditions and index ranges, so that
 * matching a bar is mostly mask tests. Parsed cells become definitions, which are copied bucket by
 * bucket into one array per pattern length, with ranges marking each bucket and each forecast
 * inside it. At run time the matcher takes group and direction from the newest word and the trend
 * from the candle before the pattern, walks one range per length, and has relation bits filled in
 * when a candidate needs them. These steps share one bit numbering, so it cannot change in one
 * place alone.
 */
#pragma once
// The constant register of pattern definitions: the classification word of a
// bar (CandleBits), the bit conditions a pattern places on its candles, the
// 77 definitions written in the notation of the pattern tables, and the
// per-length buckets the matcher picks from. Everything below the word is
// built at compile time; the static_asserts at the end check the buckets
// against what each definition's conditions admit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "candle_indicators/candle_patterns.hpp"
#include "candle_indicators/types.hpp"
#include "json/json.hpp"

namespace orvik::candle_indicators::pattern_test {
// Only declared, because pattern_test.hpp includes this header for CandleBits; the matcher below
// takes the state by reference, for which a declaration is enough.
struct State;
}

namespace orvik::candle_indicators::registry {

using candle_patterns::CandlePattern;
using types::ForecastType;

// ----------------------------------------------------------------- the word

// Candle types, bits 0-20 of `mandatory` (exactly one set).
namespace type {
// The order matters: group_of and kGroupMask cut these numbers into contiguous runs, and kNames is
// looked up by position. Inserting a type in the middle would shift the groups, the flags above
// them and the meaning of words already saved.
inline constexpr unsigned ShortWhite = 0, WhiteCandle = 1, LongWhite = 2, ShortBlack = 3, BlackCandle = 4,
                          LongBlack = 5, Doji = 6, LongLeggedDoji = 7, DragonflyDoji = 8, GravestoneDoji = 9,
                          FourPriceDoji = 10, WhiteMarubozu = 11, WhiteOpeningMarubozu = 12,
                          WhiteClosingMarubozu = 13, BlackMarubozu = 14, BlackOpeningMarubozu = 15,
                          BlackClosingMarubozu = 16, WhiteLongShadow = 17, BlackLongShadow = 18, HighWave = 19,
                          LongBodyLongShadow = 20;
inline constexpr unsigned kCount = 21;
// Entry i names bit i, since index_of returns the position it finds. Swapping two names would make
// the table cells test the wrong types.
inline constexpr std::array<std::string_view, kCount> kNames = {
    "ShortWhite",           "WhiteCandle",          "LongWhite",       "ShortBlack",      "BlackCandle",
    "LongBlack",            "Doji",                 "LongLeggedDoji",  "DragonflyDoji",   "GravestoneDoji",
    "FourPriceDoji",        "WhiteMarubozu",        "WhiteOpeningMarubozu", "WhiteClosingMarubozu",
    "BlackMarubozu",        "BlackOpeningMarubozu", "BlackClosingMarubozu", "WhiteLongShadow", "BlackLongShadow",
    "HighWave",             "LongBodyLongShadow"};
// 0x1FFFFF, the low 21 bits. It separates the type part of a word from the flags, which start at
// bit 21.
inline constexpr std::uint32_t kMask = (1u << kCount) - 1;
// The group of a type bit: 0 for 0-5, 1 for 6-10, 2 for 11-16, 3 for 17-19, 4 for 20.
constexpr unsigned group_of(unsigned bit) { return bit < 6 ? 0 : bit < 11 ? 1 : bit < 17 ? 2 : bit < 20 ? 3 : 4; }
// The masks are disjoint, together cover kMask, and must agree with group_of. The matcher tests
// the first four in turn; a word in group 4 finds no bucket and so completes no pattern.
inline constexpr std::uint32_t kGroupMask[5] = {0x3Fu, 0x7C0u, 0x1F800u, 0xE0000u, 0x100000u};
// Types whose classification fixes the colour (white: close > open).
inline constexpr std::uint32_t kWhite = (1u << ShortWhite) | (1u << WhiteCandle) | (1u << LongWhite) |
                                        (1u << WhiteMarubozu) | (1u << WhiteOpeningMarubozu) |
                                        (1u << WhiteClosingMarubozu) | (1u << WhiteLongShadow);
// The doji types, HighWave and LongBodyLongShadow stand in neither colour mask. A cell that admits
// a doji or HighWave thus keeps both the Bullish and the non-Bullish buckets open, unless it tests
// the flag itself.
inline constexpr std::uint32_t kBlack = (1u << ShortBlack) | (1u << BlackCandle) | (1u << LongBlack) |
                                        (1u << BlackMarubozu) | (1u << BlackOpeningMarubozu) |
                                        (1u << BlackClosingMarubozu) | (1u << BlackLongShadow);
}  // namespace type

// Flags, bits 21-27 of `mandatory`.
namespace flag {
// As build_word sets them, CloseUp includes an unchanged close, LongRange and LongBody compare
// with the averages before the bar, and the two shadow flags mean not long against the candle's
// own body. A cell with !ShortLowerShadow therefore asks for a long lower shadow.
inline constexpr std::uint32_t CloseUp = 1u << 21, Bullish = 1u << 22, UpTrend = 1u << 23, LongRange = 1u << 24,
                               ShortLowerShadow = 1u << 25, ShortUpperShadow = 1u << 26, LongBody = 1u << 27;
// Listed in bit order, because a flag's position here is added to kFirstBit to get its bit.
inline constexpr std::array<std::string_view, 7> kNames = {"CloseUp",          "Bullish",          "UpTrend",
                                                           "LongRange",        "ShortLowerShadow", "ShortUpperShadow",
                                                           "LongBody"};
// Equals type::kCount; a smaller value would make the flag names in the cells hit type bits.
inline constexpr unsigned kFirstBit = 21;
}  // namespace flag

// Relation bits, decided on demand by the matcher (bit i of lazy_value and
// lazy_computed). Each relates a candle N to its predecessor P; 13 and 14
// describe N alone.
namespace lazy {
// The body bounds are inclusive and the midpoint test is strict. If P opened at 10 and closed at
// 14, its midpoint is 12: an open of 12 sets OpenInBody but not OpenAboveMid, 14 sets both, and 15
// sets OpenAboveMid without OpenInBody. So OpenAboveMid with !OpenInBody reads as above the whole
// body, and both clear as below it. The matcher's decide step takes runs of the low bits as
// groups, so the numbering is part of the logic.
inline constexpr unsigned OpenAboveMid = 0, OpenInBody = 1, CloseAboveMid = 2, CloseInBody = 3, HighAboveMid = 4,
                          HighInBody = 5, HighInRange = 6, LowAboveMid = 7, LowInBody = 8, LowInRange = 9,
                          EngulfsBody = 10, PrevHighInBody = 11, PrevLowInBody = 12, LongLowerShadow = 13,
                          LongUpperShadow = 14, BodyLarger = 15;
// Must keep the order of the constants above and of the sixteen formulas in relation_bits, which
// fills bit i from its entry i.
inline constexpr std::array<std::string_view, 16> kNames = {
    "OpenAboveMid", "OpenInBody",  "CloseAboveMid", "CloseInBody",    "HighAboveMid",   "HighInBody",
    "HighInRange",  "LowAboveMid", "LowInBody",     "LowInRange",     "EngulfsBody",    "PrevHighInBody",
    "PrevLowInBody", "LongLowerShadow", "LongUpperShadow", "BodyLarger"};
// The shift is done in unsigned and cast back; i must stay below 16, since a higher bit would be
// cut off and leave an empty mask.
constexpr std::uint16_t bit(unsigned i) { return static_cast<std::uint16_t>(1u << i); }
}  // namespace lazy

// The classification word of one bar.
struct CandleBits {
  std::uint32_t mandatory = 0;      // one type bit (0-20) and the flags (21-27)
  std::uint16_t lazy_value = 0;     // meaningful where lazy_computed is set
  // A bit set here freezes the answer, so decide does not work it out again for this bar.
  // build_word already marks a long-shadow bit as decided, with value 0, when it finds that shadow
  // not long against the body.
  std::uint16_t lazy_computed = 0;  // which relation bits are decided

  // Equality takes in the cached relation bits, so two words of the same bar can differ when one
  // of them was asked for more relations.
  friend constexpr bool operator==(const CandleBits&, const CandleBits&) = default;

  ORVIK_JSON_RECORD(CandleBits, mandatory, lazy_value, lazy_computed)
};

// ---------------------------------------------------------- the definitions

struct BarCondition {
  // For types, cell sets whole groups here and leaves the choice inside them to mandatory_bits.
  // For flags, a bit set here but clear in mandatory_bits means the flag must be off; a flag
  // absent here is ignored.
  std::uint32_t mandatory_mask = 0;
  std::uint32_t mandatory_bits = 0;  // type bits: the allowed set; flag bits: the required values
  // Relation bits that must be decided before the candle is tested; lazy_bits has to stay within
  // this mask, as definitions_are_consistent checks.
  std::uint16_t lazy_mask = 0;
  std::uint16_t lazy_bits = 0;
  // Like gap_first, a hint about how much decide works out at a time. It changes which bits get
  // cached, not whether the condition passes.
  bool full_relations = false;  // decide the relation bits of the candle in one pass
  bool gap_first = false;       // decide the gap group of relation bits together

  // Type (if tested) among the allowed ones, and every tested flag as required.
  constexpr bool mandatory_passes(std::uint32_t word) const {
    // Types and flags need different tests: a candle has one type out of an allowed set, but must
    // agree with every tested flag. For "W; CloseUp" a LongWhite word passes the type test through
    // bit 2, although it differs from mandatory_bits in the other allowed types; that is why the
    // type part of differ is masked off below.
    const std::uint32_t types = mandatory_mask & type::kMask;
    const std::uint32_t differ = mandatory_mask & (word ^ mandatory_bits);
    // Without a type test the mask holds only flags, so a mask of 0 passes every word.
    if (types == 0) return differ == 0;
    return (types & word & mandatory_bits) != 0 && (differ & ~type::kMask) == 0;
  }
  // Every tested relation bit that the candle has decided as required.
  constexpr bool lazy_passes(const CandleBits& x) const {
    // A tested bit that is still undecided counts as passing, so decide must run first; the
    // matcher calls it for candles 1 to k whenever a definition has relation bits. With lazy_mask
    // 0 the result is true for every word.
    return (x.lazy_computed & lazy_mask & (x.lazy_value ^ lazy_bits)) == 0;
  }
};

// Raising this takes more than the number: the register has one array for each length, kBuckets
// one table, and the matcher needs one word more than the pattern has bars, which for 4 fills the
// window of five.
inline constexpr std::size_t kMaxBars = 4;

// Slots after the last bar stay empty and are not visited by the matcher, so a one-bar pattern
// uses conditions 0 and 1 and leaves 2 to 4 at their defaults.
struct PatternDefinition {
  // [0] the candle before the pattern, [1..bars] the pattern's candles, oldest first.
  std::array<BarCondition, kMaxBars + 1> conditions{};
  std::uint16_t lazy_any = 0;  // nonzero when a condition tests relation bits
  CandlePattern pattern{};
  ForecastType forecast{};
  bool test_before = true;  // whether condition 0 is tested
  std::uint8_t bars = 0;
};

namespace notation {

// A throw cannot be part of a constant expression, so a bad cell stops the build at the call that
// found it. The argument is dropped; it serves as a note at the place of the call.
[[noreturn]] inline void bad_notation(const char*) { throw "bad cell notation"; }  // a compile error when reached

// Only blanks are removed, not tabs or line breaks. The result is a view into the same text, so
// nothing is copied, and an all-blank text comes back empty.
constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The next blank-separated word of `s`, consumed.
constexpr std::string_view next_word(std::string_view& s) {
  // Trimming first means that runs of blanks yield no empty words; an empty result tells the
  // callers' loops that the text is used up. From "CloseUp !Bullish" the first call returns
  // CloseUp and leaves " !Bullish".
  s = trim(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] != ' ') ++i;
  std::string_view w = s.substr(0, i);
  s.remove_prefix(i);
  return w;
}

// The position found is used directly as a bit number. The match is exact and case-sensitive, and
// an unknown name ends in bad_notation, so callers have no not-found value to test.
template <std::size_t N>
constexpr unsigned index_of(const std::array<std::string_view, N>& names, std::string_view w) {
  for (unsigned i = 0; i < N; ++i)
    if (names[i] == w) return i;
  bad_notation("unknown name");
}

// "Doji" is entry 6 and gives 0x40.
constexpr std::uint32_t type_bit(std::string_view w) { return 1u << index_of(type::kNames, w); }

// Allowed types of a label, a {list} or "any but X and Y".
constexpr std::optional<std::uint32_t> type_set(std::string_view seg) {
  using namespace type;
  // W leaves out ShortWhite and WhiteLongShadow: the first comes back with W+, the second must be
  // named in a list or admitted by "any but".
  constexpr std::uint32_t W = (1u << WhiteCandle) | (1u << LongWhite) | (1u << WhiteMarubozu) |
                              (1u << WhiteOpeningMarubozu) | (1u << WhiteClosingMarubozu);
  // The black mirror of W: ShortBlack is added only by B+, and BlackLongShadow is in neither.
  constexpr std::uint32_t B = (1u << BlackCandle) | (1u << LongBlack) | (1u << BlackMarubozu) |
                              (1u << BlackOpeningMarubozu) | (1u << BlackClosingMarubozu);
  // FourPriceDoji is the one group 1 type left out, so a candle of that type fails every D cell.
  constexpr std::uint32_t D = (1u << Doji) | (1u << LongLeggedDoji) | (1u << DragonflyDoji) | (1u << GravestoneDoji);
  if (seg == "W") return W;
  if (seg == "W+") return W | (1u << ShortWhite);
  if (seg == "B") return B;
  if (seg == "B+") return B | (1u << ShortBlack);
  if (seg == "D") return D;
  if (seg.starts_with("{")) {
    if (!seg.ends_with("}")) bad_notation("unclosed type list");
    // Cuts off both braces; the names are then ORed together, so their order and any repeats make
    // no difference to the set.
    std::string_view rest = seg.substr(1, seg.size() - 2);
    std::uint32_t set = 0;
    for (std::string_view w = next_word(rest); !w.empty(); w = next_word(rest)) set |= type_bit(w);
    return set;
  }
  // The trailing blank belongs to the prefix, so what follows begins directly with the first
  // excluded name.
  constexpr std::string_view any_but = "any but ";
  if (seg.starts_with(any_but)) {
    std::string_view rest = seg.substr(any_but.size());
    std::uint32_t excluded = 0;
    while (!rest.empty()) {
      // Split on " and " and not on blanks, because "group 1" contains a blank itself.
      // "FourPriceDoji and WhiteMarubozu" gives two items, and the 5 below is the length of the
      // separator. With no separator left, substr takes the whole rest and the loop ends.
      const std::size_t cut = rest.find(" and ");
      const std::string_view item = trim(rest.substr(0, cut));
      // Group 1 stands for five types at once, mask 0x7C0. It is the only group this form knows;
      // another number would be looked up as a type name and stop the build.
      excluded |= item == "group 1" ? kGroupMask[1] : type_bit(item);
      rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 5);
    }
    // Masked to the type bits so that the complement does not reach into the flags. "any but
    // FourPriceDoji" becomes 0x1FFFFF without 0x400, that is 0x1FFBFF, and still includes
    // LongBodyLongShadow.
    return kMask & ~excluded;
  }
  // Not a failure: it tells cell to go on and read the segment as relations or flags.
  return std::nullopt;
}

// not_tested stands beside the condition because a cell can hold both: "not tested; UpTrend" keeps
// the trend for choosing buckets while the matcher skips the candle's own test.
struct Cell {
  BarCondition condition;
  bool not_tested = false;
};

// One cell of a pattern table: segments separated by ';' holding "-", "not
// tested", the allowed types, the tested flags ("!" requires clear) and
// "lazy" with the tested relation bits and the [full] / [gap] marks.
constexpr Cell cell(std::string_view text) {
  // Starts from a condition that accepts everything and narrows it segment by segment. "D;
  // !CloseUp" first puts 0x7C0 in the mask and 0x3C0 in the bits, then adds bit 21 to the mask
  // alone, so the candle must be one of four doji types with CloseUp clear.
  Cell out;
  BarCondition& c = out.condition;
  while (!text.empty()) {
    const std::size_t cut = text.find(';');
    const std::string_view seg = trim(text.substr(0, cut));
    // The text is shortened before the segment is read, so the continue below still moves on to
    // the next segment.
    text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    if (seg == "-") continue;
    if (seg == "not tested") {
      out.not_tested = true;
    } else if (auto types = type_set(seg)) {
      c.mandatory_bits |= *types;
      // Any allowed type brings its whole group into the mask. This does not loosen the test,
      // since mandatory_passes also requires the candle's own type bit in mandatory_bits.
      for (unsigned g = 0; g < 5; ++g)
        if (*types & type::kGroupMask[g]) c.mandatory_mask |= type::kGroupMask[g];
    } else if (seg.starts_with("lazy ")) {
      // The blank after "lazy" is part of the prefix, hence 5 characters. Marks and relation names
      // may come in any order.
      std::string_view rest = seg.substr(5);
      for (std::string_view w = next_word(rest); !w.empty(); w = next_word(rest)) {
        if (w == "[full]") {
          c.full_relations = true;
        } else if (w == "[gap]") {
          c.gap_first = true;
        } else {
          // A name with ! enters the mask but not lazy_bits, so the relation must turn out false.
          const bool clear = w.starts_with("!");
          const std::uint16_t b = lazy::bit(index_of(lazy::kNames, clear ? w.substr(1) : w));
          // Without this check "OpenInBody !OpenInBody" would read as a plain OpenInBody, because
          // the second word would clear nothing.
          if (c.lazy_mask & b) bad_notation("relation bit tested twice");
          c.lazy_mask |= b;
          if (!clear) c.lazy_bits |= b;
        }
      }
    } else {
      // Whatever was not recognised so far is read as flags, so a mistyped type label also ends up
      // here and stops the build in index_of.
      std::string_view rest = seg;
      for (std::string_view w = next_word(rest); !w.empty(); w = next_word(rest)) {
        const bool clear = w.starts_with("!");
        // Bullish is entry 1 of the flag names, so 21 + 1 gives bit 22.
        const std::uint32_t b = 1u << (flag::kFirstBit + index_of(flag::kNames, clear ? w.substr(1) : w));
        if (c.mandatory_mask & b) bad_notation("flag tested twice");
        c.mandatory_mask |= b;
        if (!clear) c.mandatory_bits |= b;
      }
    }
  }
  // decide returns at once when no tested relation is missing, so a mark without a relation would
  // have no effect.
  if ((c.full_relations || c.gap_first) && c.lazy_mask == 0) bad_notation("[full] or [gap] without relation bits");
  return out;
}

}  // namespace notation

// A definition from its table row: the pattern, its forecast, the cell of
// the candle before and the cells of bars 1 to k.
template <class... Cells>
constexpr PatternDefinition define(CandlePattern pattern, ForecastType forecast, std::string_view before,
                                   Cells... bars) {
  // At least one bar, and no more than slots 1 to 4 of conditions can hold.
  static_assert(sizeof...(Cells) >= 1 && sizeof...(Cells) <= kMaxBars);
  PatternDefinition d;
  d.pattern = pattern;
  d.forecast = forecast;
  d.bars = static_cast<std::uint8_t>(sizeof...(Cells));
  const notation::Cell c0 = notation::cell(before);
  d.conditions[0] = c0.condition;
  // Condition 0 is stored even when it is not to be tested, because admitted_buckets reads its
  // trend.
  d.test_before = !c0.not_tested;
  // Slot 0 is taken by the candle before. The fold uses the comma operator, which runs left to
  // right, so j++ puts the oldest bar in slot 1 and the newest in slot bars, where
  // admitted_buckets looks for it.
  std::size_t j = 1;
  ((d.conditions[j++] = notation::cell(std::string_view(bars)).condition), ...);
  // Zero lets the matcher skip its first round of type and flag tests and the calls to decide, so
  // a mask missed here could leave relation bits undecided and therefore passing.
  for (const BarCondition& c : d.conditions) d.lazy_any |= c.lazy_mask;
  return d;
}

// Every pattern's definition, in pattern order.
inline constexpr std::array<PatternDefinition, candle_patterns::kPatternCount> kDefinitions = [] {
  using P = CandlePattern;
  using F = ForecastType;
  // Entry i must be pattern number i, because lay_out picks definitions by that number. To read a
  // row: for BearishBelthold the candle before needs UpTrend set, and bar 1 must have type bit 15
  // with Bullish clear and LongRange and ShortLowerShadow set. Flags a cell leaves out, such as
  // CloseUp here, are not tested. Passing the cells is not yet a match: the matcher then asks
  // generated_registry::calc for the pattern's price rule.
  return std::array<PatternDefinition, candle_patterns::kPatternCount>{{
    // One bar: the candle before, bar 1.
    define(P::BearishStrongLine, F::BearishReversalOrContinuation, "not tested", "{LongBlack BlackMarubozu BlackOpeningMarubozu BlackClosingMarubozu}; !Bullish LongRange ShortLowerShadow ShortUpperShadow"),
    define(P::BearishBelthold, F::BearishReversal, "UpTrend", "{BlackOpeningMarubozu}; !Bullish LongRange ShortLowerShadow"),
    define(P::SouthernDoji, F::BullishReversal, "!UpTrend", "D; !CloseUp; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]"),
    define(P::BullishBeltHold, F::BullishReversal, "!UpTrend", "{WhiteOpeningMarubozu}; Bullish LongRange ShortUpperShadow"),
    define(P::GappingDownDoji, F::BearishContinuation, "any but FourPriceDoji; !UpTrend", "D; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]"),
    define(P::NorthernDoji, F::BearishReversal, "UpTrend", "D; CloseUp; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]"),
    define(P::OneCandleShootingStar, F::BearishReversal, "UpTrend", "{WhiteLongShadow BlackLongShadow HighWave}; ShortLowerShadow !LongBody; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody LongUpperShadow [gap]"),
    define(P::Hammer, F::BullishReversal, "!UpTrend", "{WhiteLongShadow BlackLongShadow}; LongRange !ShortLowerShadow ShortUpperShadow; lazy LongLowerShadow"),
    define(P::BullishStrongLine, F::BullishReversalOrContinuation, "not tested", "{LongWhite WhiteMarubozu WhiteOpeningMarubozu WhiteClosingMarubozu}; Bullish LongRange ShortLowerShadow ShortUpperShadow"),
    define(P::HangingMan, F::BearishReversal, "UpTrend", "any but group 1; LongRange !ShortLowerShadow ShortUpperShadow !LongBody"),
    define(P::TakuriLine, F::BullishReversal, "!UpTrend", "any but group 1; LongRange ShortUpperShadow !LongBody; lazy LongLowerShadow"),
    define(P::GappingUpDoji, F::BullishContinuation, "any but FourPriceDoji; UpTrend", "D; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]"),
    // Two bars.
    define(P::BullishDojiStar, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "D; !CloseUp; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]"),
    define(P::Piercing, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "W; CloseUp Bullish LongRange LongBody; lazy !OpenAboveMid !OpenInBody CloseAboveMid CloseInBody !LowInRange"),
    define(P::TweezersTop, F::BearishReversal, "UpTrend", "any but FourPriceDoji and WhiteMarubozu and WhiteClosingMarubozu", "any but FourPriceDoji and WhiteMarubozu and WhiteClosingMarubozu; lazy HighInRange LowInRange [full]"),
    define(P::BearishDojiStar, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "D; CloseUp; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]"),
    define(P::KickingDown, F::BearishReversalOrContinuation, "not tested", "{WhiteMarubozu}; Bullish LongRange LongBody", "{BlackMarubozu}; !CloseUp !Bullish LongRange LongBody; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]"),
    define(P::BearishMeetingLines, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "B; CloseUp !Bullish LongRange LongBody; lazy CloseAboveMid CloseInBody"),
    define(P::BullishMeetingLines, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "W; CloseUp Bullish LongRange LongBody; lazy !CloseAboveMid CloseInBody"),
    define(P::BullishEngulfing, F::BullishReversal, "!UpTrend", "any but FourPriceDoji; !Bullish", "W; CloseUp Bullish LongRange; lazy EngulfsBody [full]"),
    define(P::InNeck, F::BearishContinuation, "!UpTrend", "B; !Bullish LongRange LongBody", "any but group 1; CloseUp Bullish; lazy !OpenAboveMid !OpenInBody !CloseAboveMid CloseInBody !LongLowerShadow !LongUpperShadow"),
    define(P::TurnDown, F::BearishReversal, "UpTrend", "any but FourPriceDoji; Bullish", "any but FourPriceDoji; !CloseUp !Bullish; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]"),
    define(P::BearishEngulfing, F::BearishReversal, "UpTrend", "any but FourPriceDoji; Bullish", "B; !CloseUp !Bullish LongRange; lazy EngulfsBody [full]"),
    define(P::TurnUp, F::BullishReversal, "!UpTrend", "any but FourPriceDoji; !Bullish", "any but FourPriceDoji; CloseUp Bullish; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]"),
    define(P::BearishTasukiLine, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange; lazy LowInRange", "B; !CloseUp !Bullish LongRange LongBody; lazy OpenInBody !CloseAboveMid !CloseInBody"),
    define(P::BearishHarami, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange", "any but FourPriceDoji; !CloseUp !Bullish; lazy OpenInBody CloseInBody [full]"),
    define(P::BullishHarami, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange", "any but FourPriceDoji; CloseUp Bullish; lazy OpenInBody CloseInBody [full]"),
    define(P::InvertedHammer, F::BullishReversal, "!UpTrend", "B; !Bullish LongRange LongBody", "{WhiteLongShadow BlackLongShadow HighWave}; ShortLowerShadow !LongBody; lazy !OpenAboveMid LongUpperShadow"),
    define(P::KickingUp, F::BullishReversalOrContinuation, "not tested", "{BlackMarubozu}; !Bullish LongRange LongBody", "{WhiteMarubozu}; CloseUp Bullish LongRange LongBody; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]"),
    define(P::RisingWindow, F::BullishContinuation, "UpTrend", "any but FourPriceDoji", "any but FourPriceDoji; CloseUp; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]"),
    define(P::BearishSeparatingLines, F::BearishContinuation, "!UpTrend", "W; Bullish LongRange LongBody", "B; !CloseUp !Bullish LongRange LongBody; lazy !OpenAboveMid OpenInBody"),
    define(P::TwoCandleShootingStar, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange", "{WhiteLongShadow BlackLongShadow HighWave}; CloseUp ShortLowerShadow !ShortUpperShadow !LongBody; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody LongUpperShadow [gap]"),
    define(P::OnNeck, F::BearishContinuation, "!UpTrend", "B; !Bullish LongRange LongBody", "any but group 1; !CloseUp Bullish; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody !LongLowerShadow !LongUpperShadow [gap]"),
    define(P::HomingPigeon, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange", "B+; CloseUp !Bullish; lazy OpenInBody CloseInBody [full]"),
    define(P::DescendingHawk, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange", "W+; !CloseUp Bullish; lazy OpenInBody CloseInBody [full]"),
    define(P::DarkCloudCover, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "B; !CloseUp !Bullish LongRange LongBody; lazy OpenAboveMid !OpenInBody !CloseAboveMid CloseInBody"),
    define(P::TweezersBottom, F::BullishReversal, "!UpTrend", "any but FourPriceDoji", "any but FourPriceDoji; lazy HighInRange LowInRange [full]"),
    define(P::BullishTasukiLine, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange; lazy HighInRange", "W; CloseUp Bullish LongRange LongBody; lazy OpenInBody CloseAboveMid !CloseInBody"),
    define(P::Thrusting, F::BearishContinuation, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "W; CloseUp Bullish LongRange; lazy !OpenAboveMid !OpenInBody !CloseAboveMid CloseInBody"),
    define(P::FallingWindow, F::BearishContinuation, "!UpTrend", "any but FourPriceDoji", "any but FourPriceDoji; !CloseUp; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]"),
    define(P::TwoBlackGappingCandles, F::BearishContinuation, "!UpTrend", "any but group 1 and HighWave; !CloseUp !Bullish; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody !LongLowerShadow !LongUpperShadow [gap]", "any but group 1 and HighWave; !CloseUp !Bullish; lazy OpenInBody !CloseAboveMid !CloseInBody !LongLowerShadow !LongUpperShadow"),
    define(P::MatchingLow, F::BullishReversal, "!UpTrend", "{BlackMarubozu BlackClosingMarubozu}; !Bullish LongRange", "{BlackMarubozu BlackClosingMarubozu}; CloseUp !Bullish; lazy OpenInBody CloseInBody [full]"),
    define(P::MatchingHigh, F::BearishReversal, "UpTrend", "{WhiteMarubozu WhiteClosingMarubozu}; Bullish LongRange", "{WhiteMarubozu WhiteClosingMarubozu}; CloseUp Bullish; lazy OpenInBody CloseInBody [full]"),
    define(P::BullishHaramiCross, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange", "{Doji LongLeggedDoji}; CloseUp; lazy HighInRange LowInRange [full]"),
    define(P::BearishHaramiCross, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange", "{Doji LongLeggedDoji}; !CloseUp; lazy HighInRange LowInRange [full]"),
    define(P::BullishSeparatingLines, F::BullishContinuation, "UpTrend", "B; !Bullish LongRange LongBody", "W; CloseUp Bullish LongRange LongBody; lazy OpenAboveMid OpenInBody"),
    // Three bars.
    define(P::UpsideGapTwoCrows, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "any but group 1; CloseUp !Bullish; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]", "B; !CloseUp !Bullish LongBody; lazy EngulfsBody [full]"),
    define(P::ThreeBlackCrows, F::BearishReversal, "UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "B; !CloseUp !Bullish LongRange LongBody; lazy OpenInBody", "B; !CloseUp !Bullish LongRange LongBody; lazy OpenInBody"),
    define(P::AdvanceBlock, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange", "CloseUp Bullish; lazy OpenInBody CloseAboveMid !CloseInBody !BodyLarger", "CloseUp Bullish; lazy OpenInBody CloseAboveMid !CloseInBody !BodyLarger"),
    define(P::ThreeInsideUp, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "any but group 1; CloseUp Bullish; lazy OpenInBody CloseInBody [full]", "any but group 1; CloseUp Bullish"),
    define(P::BearishAbandonedBaby, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "D; CloseUp; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]", "B; !CloseUp !Bullish LongRange LongBody; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]"),
    define(P::ThreeOutsideDown, F::BearishReversal, "UpTrend", "any but FourPriceDoji; CloseUp Bullish", "B; !CloseUp !Bullish LongRange LongBody; lazy EngulfsBody [full]", "!CloseUp !Bullish"),
    define(P::EveningDojiStar, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "D; CloseUp; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]", "B; !CloseUp !Bullish LongRange LongBody; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]"),
    define(P::BearSideBySideWhiteLines, F::BearishContinuation, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "W+; !CloseUp Bullish; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]", "W+; Bullish"),
    define(P::ThreeWhiteSoldiers, F::BullishReversal, "!UpTrend", "W; Bullish LongRange LongBody", "W; CloseUp Bullish LongRange LongBody; lazy OpenInBody", "W; CloseUp Bullish LongRange LongBody; lazy OpenInBody"),
    define(P::BullSidebySideWhiteLines, F::BullishContinuation, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "W+; CloseUp Bullish; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]", "W+; Bullish"),
    define(P::BearishTriStar, F::BearishReversal, "not tested; UpTrend", "D; CloseUp; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]", "D; CloseUp; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]", "D; !CloseUp; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]"),
    define(P::UpsideGapThreeMethods, F::BullishContinuation, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "W; CloseUp Bullish LongRange LongBody; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]", "B+; !CloseUp !Bullish; lazy OpenInBody !CloseAboveMid !CloseInBody"),
    define(P::UpsideTasukiGap, F::BullishContinuation, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "W+; CloseUp Bullish; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]", "any but group 1; !CloseUp !Bullish; lazy OpenInBody !CloseInBody"),
    define(P::ThreeInsideDown, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "any but group 1; !CloseUp !Bullish; lazy OpenInBody CloseInBody [full]", "any but group 1; !CloseUp !Bullish"),
    define(P::Collapsingdojistar, F::BearishReversal, "UpTrend", "any but group 1; Bullish", "D; !CloseUp; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]", "any but group 1; !CloseUp !Bullish; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]"),
    define(P::EveningStar, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "any but group 1; CloseUp !LongBody; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]", "B; !CloseUp !Bullish LongRange LongBody; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]"),
    define(P::BullishTriStar, F::BullishReversal, "not tested; !UpTrend", "D; !CloseUp; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]", "D; !CloseUp; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]", "D; CloseUp; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]"),
    define(P::UniqueThreeRiverBottom, F::BullishReversal, "!UpTrend", "B; !CloseUp LongRange LongBody", "CloseUp !Bullish LongRange; lazy OpenInBody CloseInBody !LowInRange LongLowerShadow [full]", "!CloseUp Bullish !LongRange; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody LowInRange [gap]"),
    define(P::BullAbandonedBaby, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "D; !CloseUp; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]", "W; CloseUp Bullish LongRange LongBody; lazy HighAboveMid !HighInRange LowAboveMid !LowInRange [gap]"),
    define(P::TwoCrows, F::BearishReversal, "UpTrend", "W; CloseUp Bullish LongRange LongBody", "any but group 1; CloseUp !Bullish; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]", "B; !CloseUp !Bullish LongRange LongBody; lazy OpenInBody"),
    define(P::Deliberation, F::BearishReversal, "UpTrend", "CloseUp Bullish LongBody", "CloseUp Bullish LongBody; lazy OpenInBody CloseAboveMid !CloseInBody", "{ShortWhite WhiteLongShadow}; CloseUp Bullish !LongRange; lazy CloseAboveMid !CloseInBody LowInRange !BodyLarger"),
    define(P::ThreeStarsInTheSouth, F::BullishReversal, "!UpTrend", "!CloseUp !Bullish LongRange !ShortLowerShadow", "any but group 1; !CloseUp !Bullish; lazy OpenInBody LowInRange", "{BlackMarubozu BlackOpeningMarubozu BlackClosingMarubozu}; !Bullish !LongRange; lazy HighInRange LowInRange [full]"),
    define(P::DownsideTasukiGap, F::BearishContinuation, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "B+; !CloseUp !Bullish; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]", "any but group 1; CloseUp Bullish; lazy OpenInBody !CloseInBody"),
    define(P::IdenticalThreeCrows, F::BearishReversal, "UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "B; !CloseUp !Bullish LongRange LongBody", "B; !CloseUp !Bullish LongRange LongBody"),
    define(P::DownsideGapThreemethods, F::BearishContinuation, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "B; !CloseUp !Bullish LongRange LongBody; lazy !HighAboveMid !HighInRange !LowAboveMid !LowInRange [gap]", "W+; CloseUp Bullish; lazy OpenInBody CloseAboveMid !CloseInBody"),
    define(P::MorningStar, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "any but group 1; !CloseUp !LongRange; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]", "{WhiteCandle WhiteMarubozu WhiteOpeningMarubozu WhiteClosingMarubozu}; CloseUp Bullish LongRange LongBody; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]"),
    define(P::ThreeOutsideUp, F::BullishReversal, "!UpTrend", "any but FourPriceDoji; !CloseUp !Bullish", "W; CloseUp Bullish LongRange LongBody; lazy EngulfsBody [full]", "CloseUp Bullish"),
    define(P::MorningDojiStar, F::BullishReversal, "!UpTrend", "B; !CloseUp !Bullish LongRange LongBody", "D; !CloseUp; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody [gap]", "W; CloseUp Bullish LongRange LongBody; lazy OpenAboveMid !OpenInBody CloseAboveMid !CloseInBody [gap]"),
    // Four bars.
    define(P::ConcealingBabySwallow, F::BullishReversal, "!UpTrend", "{BlackMarubozu}; !CloseUp", "{BlackMarubozu}; !CloseUp LongBody; lazy OpenInBody", "{HighWave}; !CloseUp ShortLowerShadow; lazy !OpenAboveMid !OpenInBody !CloseAboveMid !CloseInBody HighInBody [gap]", "B; LongRange LongBody; lazy PrevHighInBody PrevLowInBody [full]"),
    define(P::BearishThreeLineStrike, F::BearishContinuation, "!UpTrend", "any but group 1; !CloseUp !Bullish", "any but group 1; !CloseUp !Bullish; lazy OpenInBody", "any but group 1; !CloseUp !Bullish; lazy OpenInBody", "W; CloseUp Bullish LongRange LongBody; lazy EngulfsBody [full]"),
    define(P::BullishThreeLineStrike, F::BullishContinuation, "UpTrend", "any but group 1; CloseUp Bullish", "any but group 1; CloseUp Bullish; lazy OpenInBody", "any but group 1; CloseUp Bullish; lazy OpenInBody", "B; !CloseUp LongRange LongBody; lazy EngulfsBody [full]"),
  }};
}();

// Per length, the definitions standing in each bucket b = 8 x group (of the
// newest candle) + 4 x UpTrend (of the candle before) + 2 x CloseUp + Bullish
// (of the newest candle), in matching order: ascending forecast, then table
// order. An empty text is an empty bucket.
using BucketRows = std::array<std::string_view, 32>;
// Bucket 19 is 8 x 2 + 4 x 0 + 2 x 1 + 1: newest candle in group 2, UpTrend clear on the candle
// before, CloseUp and Bullish set. A pattern stands in every bucket its conditions allow;
// KickingUp does not look at the trend and so appears in both 19 and 23 of the two-bar table. A
// change to the newest candle's types, CloseUp or Bullish, or to the UpTrend of the candle before,
// may move a pattern to other rows, and the static_assert below stops the build until they agree.
inline constexpr std::array<BucketRows, kMaxBars> kBuckets = {{
    {{
        "TakuriLine, BearishStrongLine",  // 0
        "TakuriLine, BullishStrongLine",  // 1
        "TakuriLine, BearishStrongLine",  // 2
        "TakuriLine, BullishStrongLine",  // 3
        "HangingMan, BearishStrongLine",  // 4
        "HangingMan, BullishStrongLine",  // 5
        "HangingMan, BearishStrongLine",  // 6
        "HangingMan, BullishStrongLine",  // 7
        "SouthernDoji, GappingDownDoji",  // 8
        "SouthernDoji, GappingDownDoji",  // 9
        "GappingDownDoji",  // 10
        "GappingDownDoji",  // 11
        "GappingUpDoji",  // 12
        "GappingUpDoji",  // 13
        "NorthernDoji, GappingUpDoji",  // 14
        "NorthernDoji, GappingUpDoji",  // 15
        "TakuriLine, BearishStrongLine",  // 16
        "BullishBeltHold, TakuriLine, BullishStrongLine",  // 17
        "TakuriLine, BearishStrongLine",  // 18
        "BullishBeltHold, TakuriLine, BullishStrongLine",  // 19
        "BearishBelthold, HangingMan, BearishStrongLine",  // 20
        "HangingMan, BullishStrongLine",  // 21
        "BearishBelthold, HangingMan, BearishStrongLine",  // 22
        "HangingMan, BullishStrongLine",  // 23
        "Hammer, TakuriLine",  // 24
        "Hammer, TakuriLine",  // 25
        "Hammer, TakuriLine",  // 26
        "Hammer, TakuriLine",  // 27
        "OneCandleShootingStar, HangingMan",  // 28
        "OneCandleShootingStar, HangingMan",  // 29
        "OneCandleShootingStar, HangingMan",  // 30
        "OneCandleShootingStar, HangingMan",  // 31
    }},
    {{
        "TweezersBottom, FallingWindow, TwoBlackGappingCandles, BearishSeparatingLines",  // 0
        "TweezersBottom, FallingWindow, OnNeck",  // 1
        "HomingPigeon, TweezersBottom",  // 2
        "BullishEngulfing, BullishHarami, TweezersBottom, TurnUp, BullishMeetingLines, BullishTasukiLine, Piercing, InNeck, Thrusting",  // 3
        "BearishEngulfing, BearishHarami, TweezersTop, TurnDown, BearishTasukiLine, DarkCloudCover",  // 4
        "DescendingHawk, TweezersTop",  // 5
        "TweezersTop, BearishMeetingLines, RisingWindow",  // 6
        "TweezersTop, RisingWindow, BullishSeparatingLines",  // 7
        "TweezersBottom, BullishDojiStar, FallingWindow",  // 8
        "TweezersBottom, BullishDojiStar, FallingWindow",  // 9
        "BullishHaramiCross, TweezersBottom",  // 10
        "BullishHarami, BullishHaramiCross, TweezersBottom, TurnUp",  // 11
        "BearishHarami, BearishHaramiCross, TweezersTop, TurnDown",  // 12
        "BearishHaramiCross, TweezersTop",  // 13
        "TweezersTop, BearishDojiStar, RisingWindow",  // 14
        "TweezersTop, BearishDojiStar, RisingWindow",  // 15
        "TweezersBottom, FallingWindow, TwoBlackGappingCandles, BearishSeparatingLines, KickingDown",  // 16
        "TweezersBottom, FallingWindow, OnNeck",  // 17
        "HomingPigeon, MatchingLow, TweezersBottom",  // 18
        "BullishEngulfing, BullishHarami, TweezersBottom, TurnUp, BullishMeetingLines, BullishTasukiLine, Piercing, InNeck, Thrusting, KickingUp",  // 19
        "BearishEngulfing, BearishHarami, TweezersTop, TurnDown, BearishTasukiLine, DarkCloudCover, KickingDown",  // 20
        "DescendingHawk, TweezersTop",  // 21
        "TweezersTop, BearishMeetingLines, RisingWindow",  // 22
        "MatchingHigh, TweezersTop, RisingWindow, BullishSeparatingLines, KickingUp",  // 23
        "TweezersBottom, InvertedHammer, FallingWindow, TwoBlackGappingCandles",  // 24
        "TweezersBottom, InvertedHammer, FallingWindow, OnNeck",  // 25
        "TweezersBottom, InvertedHammer",  // 26
        "BullishHarami, TweezersBottom, TurnUp, InvertedHammer, InNeck",  // 27
        "BearishHarami, TweezersTop, TurnDown",  // 28
        "TweezersTop",  // 29
        "TweezersTop, TwoCandleShootingStar, RisingWindow",  // 30
        "TweezersTop, TwoCandleShootingStar, RisingWindow",  // 31
    }},
    {{
        "",  // 0
        "UniqueThreeRiverBottom, BearSideBySideWhiteLines",  // 1
        "",  // 2
        "ThreeInsideUp, ThreeOutsideUp, BullAbandonedBaby, MorningDojiStar, MorningStar, ThreeWhiteSoldiers, BearSideBySideWhiteLines, DownsideGapThreemethods, DownsideTasukiGap",  // 3
        "ThreeInsideDown, ThreeOutsideDown, UpsideGapTwoCrows, BearishAbandonedBaby, Collapsingdojistar, EveningDojiStar, EveningStar, TwoCrows, IdenticalThreeCrows, ThreeBlackCrows, UpsideGapThreeMethods, UpsideTasukiGap",  // 4
        "BullSidebySideWhiteLines",  // 5
        "",  // 6
        "AdvanceBlock, Deliberation, BullSidebySideWhiteLines",  // 7
        "",  // 8
        "UniqueThreeRiverBottom",  // 9
        "BullishTriStar",  // 10
        "ThreeOutsideUp, BullishTriStar",  // 11
        "ThreeOutsideDown, BearishTriStar",  // 12
        "BearishTriStar",  // 13
        "",  // 14
        "AdvanceBlock",  // 15
        "ThreeStarsInTheSouth",  // 16
        "UniqueThreeRiverBottom, BearSideBySideWhiteLines",  // 17
        "ThreeStarsInTheSouth",  // 18
        "ThreeInsideUp, ThreeOutsideUp, BullAbandonedBaby, MorningDojiStar, MorningStar, ThreeWhiteSoldiers, BearSideBySideWhiteLines, DownsideGapThreemethods, DownsideTasukiGap",  // 19
        "ThreeInsideDown, ThreeOutsideDown, UpsideGapTwoCrows, BearishAbandonedBaby, Collapsingdojistar, EveningDojiStar, EveningStar, TwoCrows, IdenticalThreeCrows, ThreeBlackCrows, UpsideGapThreeMethods, UpsideTasukiGap",  // 20
        "BullSidebySideWhiteLines",  // 21
        "",  // 22
        "AdvanceBlock, BullSidebySideWhiteLines",  // 23
        "",  // 24
        "UniqueThreeRiverBottom",  // 25
        "",  // 26
        "ThreeInsideUp, ThreeOutsideUp, DownsideTasukiGap",  // 27
        "ThreeInsideDown, ThreeOutsideDown, Collapsingdojistar, UpsideTasukiGap",  // 28
        "",  // 29
        "",  // 30
        "AdvanceBlock, Deliberation",  // 31
    }},
    {{
        "ConcealingBabySwallow",  // 0
        "",  // 1
        "ConcealingBabySwallow",  // 2
        "BearishThreeLineStrike",  // 3
        "BullishThreeLineStrike",  // 4
        "",  // 5
        "",  // 6
        "",  // 7
        "",  // 8
        "",  // 9
        "",  // 10
        "",  // 11
        "",  // 12
        "",  // 13
        "",  // 14
        "",  // 15
        "ConcealingBabySwallow",  // 16
        "",  // 17
        "ConcealingBabySwallow",  // 18
        "BearishThreeLineStrike",  // 19
        "BullishThreeLineStrike",  // 20
        "",  // 21
        "",  // 22
        "",  // 23
        "",  // 24
        "",  // 25
        "",  // 26
        "",  // 27
        "",  // 28
        "",  // 29
        "",  // 30
        "",  // 31
    }},
}};

// ----------------------------------------------------------- the register

struct Range {
  // Half-open offsets into definitions(k): end is one past the last entry, and start equal to end
  // is an empty range, which the matcher's loop passes over.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
// A forecast's number is its slot, so the forecasts take 0 to 5 and the unfiltered table stands in
// slot 6.
inline constexpr std::size_t kFilters = types::kForecastCount + 1;  // the six forecasts, then "all"
// Four groups times two values each for UpTrend, CloseUp and Bullish. Group 4 has no buckets.
inline constexpr std::size_t kBucketCount = 32;
// Length 5 keeps the range {0, 0} in every bucket and definitions(5) is empty, so the matcher's k
// may reach kLengths without a special case.
inline constexpr std::size_t kLengths = kMaxBars + 1;  // a fifth length is laid out but always empty
using RangeTable = std::array<std::array<Range, kBucketCount>, kLengths>;  // [length - 1][bucket]

namespace detail {

// The patterns named by a bucket row, in order; throws (a compile error) on
// an unknown name.
struct BucketList {
  // Pattern numbers fit in a byte, as there are 77. Sixteen places are more than the largest
  // bucket uses, and in constant evaluation a write past them would stop the build.
  std::array<std::uint8_t, 16> patterns{};
  std::size_t size = 0;
};
constexpr BucketList parse_bucket(std::string_view row) {
  BucketList out;
  // An empty row never enters the loop and yields size 0. "Hammer, TakuriLine" is cut at the
  // comma, and trim removes the blank left in front of the second name.
  while (!row.empty()) {
    const std::size_t cut = row.find(',');
    const std::string_view name = notation::trim(row.substr(0, cut));
    row = cut == std::string_view::npos ? std::string_view{} : row.substr(cut + 1);
    // An unknown name comes back as kPatternCount, one past the last valid number.
    const std::size_t p = candle_patterns::find(name);
    if (p == candle_patterns::kPatternCount) notation::bad_notation("unknown pattern in a bucket");
    out.patterns[out.size++] = static_cast<std::uint8_t>(p);
  }
  return out;
}

// Counts places, not patterns: the twelve one-bar patterns take 64, as a pattern counts once for
// each bucket it stands in. length starts at 1.
constexpr std::size_t entries(std::size_t length) {
  std::size_t n = 0;
  for (std::string_view row : kBuckets[length - 1]) n += parse_bucket(row).size;
  return n;
}

// K is a template parameter because the array size must be a constant, and entries(K) supplies
// exactly the number of places the rows fill.
template <std::size_t K>
constexpr std::array<PatternDefinition, entries(K)> lay_out() {
  std::array<PatternDefinition, entries(K)> out{};
  // Runs on across the buckets, so that each bucket is one unbroken slice in row order. ranges
  // counts the same rows in the same way, which is what makes its offsets fit this array.
  std::size_t i = 0;
  for (std::string_view row : kBuckets[K - 1]) {
    const BucketList list = parse_bucket(row);
    // Copies the whole definition, so the matcher reads its candidates side by side, without a
    // second lookup by pattern number.
    for (std::size_t j = 0; j < list.size; ++j) out[i++] = kDefinitions[list.patterns[j]];
  }
  return out;
}

constexpr std::array<RangeTable, kFilters> ranges() {
  // Zero-filled first; the loop below stops at kMaxBars, so the fifth length keeps its empty
  // ranges.
  std::array<RangeTable, kFilters> out{};
  for (std::size_t k = 1; k <= kMaxBars; ++k) {
    // Offsets begin again at 0 for each length, since each has its own array. For one bar, bucket
    // 0 becomes {0, 2} and bucket 1 {2, 4}.
    std::size_t start = 0;
    for (std::size_t b = 0; b < kBucketCount; ++b) {
      const BucketList list = parse_bucket(kBuckets[k - 1][b]);
      const std::size_t end = start + list.size;
      // The last slot serves the unfiltered case and spans the whole bucket.
      out[kFilters - 1][k - 1][b] = {start, end};
      for (std::size_t f = 0; f + 1 < kFilters; ++f) {
        // Finds the run of forecast f: s skips smaller forecasts, then e moves to the end of the
        // equal ones. This works only because a row ascends in forecast. One-bar bucket 17 spans
        // {30, 33}, and BullishReversal gets {30, 32}: BullishBeltHold and TakuriLine, without
        // BullishStrongLine.
        std::size_t s = start;
        while (s < end && static_cast<std::size_t>(candle_patterns::forecast(
                              static_cast<CandlePattern>(list.patterns[s - start]))) < f)
          ++s;
        std::size_t e = s;
        while (e < end && static_cast<std::size_t>(candle_patterns::forecast(
                              static_cast<CandlePattern>(list.patterns[e - start]))) == f)
          ++e;
        // A forecast the bucket lacks gives s equal to e, an empty range.
        out[f][k - 1][b] = {s, e};
      }
      start = end;
    }
  }
  return out;
}

}  // namespace detail

// The ranges are offsets into the four arrays held beside them, so both must come from the same
// kBuckets; the member initialisers build them together.
struct PatternDefinitionRegister {
  std::array<PatternDefinition, detail::entries(1)> one = detail::lay_out<1>();
  std::array<PatternDefinition, detail::entries(2)> two = detail::lay_out<2>();
  std::array<PatternDefinition, detail::entries(3)> three = detail::lay_out<3>();
  std::array<PatternDefinition, detail::entries(4)> four = detail::lay_out<4>();
  std::array<RangeTable, kFilters> ranges = detail::ranges();

  // The k-bar definitions, k = 1 .. 5 (the fifth length has none).
  constexpr std::span<const PatternDefinition> definitions(std::size_t k) const {
    // Each array has its own size and therefore its own type, which the span hides from the
    // matcher. A k outside 1 to 4 gives an empty span.
    switch (k) {
      case 1: return one;
      case 2: return two;
      case 3: return three;
      case 4: return four;
      default: return {};
    }
  }
  // The range table of a filter byte: a forecast 0-5, or 255 for every pattern.
  constexpr const RangeTable& range_table(std::uint8_t filter) const {
    // The byte is used as an index without a range test, so the caller must have limited it to a
    // forecast or kAllForecasts, which goes to slot 6.
    return ranges[filter == types::kAllForecasts ? kFilters - 1 : filter];
  }
};

// A constant built by the compiler and not changed afterwards, so threads can read it together
// without locking.
inline constexpr PatternDefinitionRegister kRegister{};

// ------------------------------------------------------------ compile checks

namespace detail {

// The buckets a definition's conditions admit: the newest candle's tested
// types give the groups (and, where they are all of one colour, the
// direction's colour), its tested flags CloseUp and Bullish the direction,
// and the UpTrend flag of condition 0 the trend, tested or not.
constexpr std::uint32_t admitted_buckets(const PatternDefinition& d) {
  // The newest candle is in slot bars, not in the last slot of the array: slot 2 for a two-bar
  // pattern.
  const BarCondition& newest = d.conditions[d.bars];
  const BarCondition& before = d.conditions[0];
  // Bit b stands for bucket b; the 32 buckets just fill the word.
  std::uint32_t set = 0;
  // Stops before group 4, for which the matcher returns without looking at a bucket.
  for (unsigned g = 0; g < 4; ++g) {
    const std::uint32_t tested_types = newest.mandatory_mask & type::kMask;
    // A cell with no type test admits every type of the group; otherwise only its own allowed
    // types count, and a group without any of them is skipped.
    const std::uint32_t allowed = tested_types == 0 ? type::kGroupMask[g] : newest.mandatory_bits & type::kGroupMask[g];
    if (allowed == 0) continue;
    for (unsigned u = 0; u < 2; ++u) {
      // test_before plays no part here: the tri-star rows give a trend behind "not tested", and
      // the matcher, which skips condition 0 for them, applies that trend through the choice of
      // bucket.
      if ((before.mandatory_mask & flag::UpTrend) && ((before.mandatory_bits & flag::UpTrend) != 0) != (u == 1))
        continue;
      for (unsigned c = 0; c < 2; ++c) {
        // A flag the cell does not test leaves both values open, which doubles the buckets the
        // pattern stands in.
        if ((newest.mandatory_mask & flag::CloseUp) && ((newest.mandatory_bits & flag::CloseUp) != 0) != (c == 1))
          continue;
        for (unsigned w = 0; w < 2; ++w) {
          if ((newest.mandatory_mask & flag::Bullish) && ((newest.mandatory_bits & flag::Bullish) != 0) != (w == 1))
            continue;
          // Colour can follow from the types even when Bullish is not tested. The last cell of
          // ConcealingBabySwallow is "B; LongRange LongBody": groups 0 and 2, black only, either
          // CloseUp, and UpTrend clear on the candle before, hence buckets 0, 2, 16 and 18.
          if (w == 1 && (allowed & ~type::kBlack) == 0) continue;  // only black types
          if (w == 0 && (allowed & ~type::kWhite) == 0) continue;  // only white types
          // Must stay the same formula as the matcher's bucket number, with c for CloseUp and w
          // for Bullish; otherwise this check would approve rows that the matcher reads
          // differently.
          set |= 1u << (8 * g + 4 * u + 2 * c + w);
        }
      }
    }
  }
  return set;
}

constexpr bool definitions_are_consistent() {
  // Walks the table by index so that the place of an entry can be compared with its pattern
  // number.
  for (std::size_t i = 0; i < kDefinitions.size(); ++i) {
    const PatternDefinition& d = kDefinitions[i];
    const auto p = static_cast<CandlePattern>(i);
    if (d.pattern != p) return false;  // pattern order
    // Length and forecast are held both here and in the catalogue. ranges reads the catalogue's
    // forecast while admitted_buckets reads the definition's bars, so the two sources must agree.
    if (d.bars != candle_patterns::bar_count(p) || d.forecast != candle_patterns::forecast(p)) return false;
    // The matcher calls decide for candles 1 to k only, so a relation tested on candle 0 could
    // stay undecided and pass.
    if (d.conditions[0].lazy_mask != 0) return false;  // the candle before never has relation bits
    for (std::size_t j = 0; j <= kMaxBars; ++j) {
      const BarCondition& c = d.conditions[j];
      // A required bit outside its mask would be ignored by the pass tests, so it counts as a
      // mistake in the table.
      if ((c.mandatory_bits & ~c.mandatory_mask) != 0 || (c.lazy_bits & ~c.lazy_mask) != 0) return false;
      // The matcher does not look at slots past the last bar, and a test placed there would be
      // lost.
      if (j > d.bars && (c.mandatory_mask != 0 || c.lazy_mask != 0)) return false;
    }
  }
  return true;
}

constexpr bool buckets_are_consistent() {
  // Adding an entry to a bucket that is already the largest, such as two-bar bucket 19 with its
  // ten, means raising the number here as well.
  const std::size_t largest_expected[kMaxBars] = {3, 10, 12, 1};
  for (std::size_t k = 1; k <= kMaxBars; ++k) {
    std::size_t largest = 0;
    // Collects the buckets whose rows name each pattern, one bit per bucket, for the comparison
    // with admitted_buckets at the end.
    std::array<std::uint32_t, candle_patterns::kPatternCount> buckets_of{};
    for (std::size_t b = 0; b < kBucketCount; ++b) {
      const BucketList list = parse_bucket(kBuckets[k - 1][b]);
      if (list.size > largest) largest = list.size;
      for (std::size_t j = 0; j < list.size; ++j) {
        const auto p = static_cast<CandlePattern>(list.patterns[j]);
        // A pattern in the table of another length would be tested against the wrong number of
        // candles.
        if (candle_patterns::bar_count(p) != k) return false;
        // A repeat would make the matcher report the pattern twice for one bar.
        if ((buckets_of[list.patterns[j]] >> b) & 1u) return false;  // twice in one bucket
        buckets_of[list.patterns[j]] |= 1u << b;
        // ranges takes a forecast's entries as one run, so a forecast out of order would drop
        // entries from the filtered tables.
        if (j > 0 && candle_patterns::forecast(p) <
                         candle_patterns::forecast(static_cast<CandlePattern>(list.patterns[j - 1])))
          return false;  // forecasts ascend within a bucket
      }
    }
    if (largest != largest_expected[k - 1]) return false;
    // Compares in both directions: a bucket missing from the rows would lose matches silently, and
    // one too many would offer a pattern where its newest candle or its trend does not fit.
    // Patterns of other lengths are left to their own round.
    for (const PatternDefinition& d : kDefinitions)
      if (d.bars == k && buckets_of[static_cast<std::size_t>(d.pattern)] != admitted_buckets(d)) return false;
  }
  return true;
}

}  // namespace detail

// The buckets refer to definitions by pattern number, so the order checked here is what gives the
// bucket check below its meaning.
static_assert(detail::definitions_are_consistent(),
              "pattern definitions: order, length, forecast or masks disagree with the catalogue");
// The 77 patterns take 264 places in all. The sizes follow from kBuckets, so adding or removing a
// name in a row must change a number here.
static_assert(detail::entries(1) == 64 && detail::entries(2) == 119 && detail::entries(3) == 73 &&
                  detail::entries(4) == 8,
              "definition arrays: 64, 119, 73 and 8 entries");
static_assert(detail::buckets_are_consistent(),
              "buckets: each definition must stand once in exactly the buckets its conditions admit, "
              "in ascending forecast, with the largest buckets 3, 10, 12 and 1");

// ---------------------------------------------------------------- matching

// The four price series a calculation runs over, each whole.
struct Prices {
  // Views only: the caller keeps the data alive while they are in use. An index means the same bar
  // in all four, and relation_bits also reads the bar before its j, so it needs j to be at least
  // 1.
  std::span<const double> open, high, low, close;
};

// The patterns that bar t completes: absent, or a non-empty list in the
// order of lengths, then bucket order. `window` is the time-ordered view of
// the state's last `n` words, the newest (bar t) last; relation bits the
// candidates need are decided by their formulas and cached in it.
std::optional<std::vector<CandlePattern>> get_validated_patterns_with_group_trend_dispatch(
    const PatternDefinitionRegister& reg, std::span<CandleBits> window, std::size_t n, const Prices& prices,
    std::size_t t, const pattern_test::State& state, const RangeTable& ranges);

// The relation bits `which` of candle N (bar j) against its predecessor P
// (bar j - 1), by their formulas; bits outside `which` are 0.
std::uint16_t relation_bits(const Prices& prices, std::size_t j, std::uint16_t which);

}  // namespace orvik::candle_indicators::registry
