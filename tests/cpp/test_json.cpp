/*
 * GoogleTest cases pin the exact JSON text that to_json produces and the values, messages and
 * positions that from_json gives back. Small record types, described to the library by macros or
 * by hand-written Serde specialisations, serve as the shapes under test. Reader cases are mostly
 * tables of text and expected result, and error_of turns a failed read into its message so that a
 * table can compare plain strings. Round-trip tests join both directions, comparing bit patterns
 * or the rewritten text. The Serde specialisations stand outside the test namespace and ahead of
 * the first test that reads their type, as the language requires.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/lanes.hpp"

namespace orvik::json::test_json {

// The order in the macro matters: it is the order of the array form, where [1.5,2.0] sets atr
// first, and also the order in which absent fields are reported, so {} names atr.
struct State {
  double atr;
  double prev_close;
  ORVIK_JSON_RECORD(State, atr, prev_close)
};

// A record without fields has null as its whole form. Neither {} nor [] is accepted in its place.
struct IndicatorState {
  ORVIK_JSON_UNIT_RECORD(IndicatorState)
};

// One field for each unsigned width and a bool, so range and type checks can be seen at work
// inside a record.
struct Counts {
  std::uint64_t a;
  std::uint32_t b;
  std::uint16_t c;
  bool flag;
  ORVIK_JSON_RECORD(Counts, a, b, c, flag)
};

// A single field brings out the singular "1 element" in the length message.
struct One {
  double x;
  ORVIK_JSON_RECORD(One, x)
};

// A window whose position must lie inside its values.
struct Window {
  std::vector<double> vals;
  std::uint64_t index;
  ORVIK_JSON_RECORD(Window, vals, index)
  std::optional<std::string> validate() const {
    // Using >= also covers an empty vals, for which no index is valid: index 0 with [] compares 0
    // >= 0 and is refused.
    if (index >= vals.size()) return "index out of range";
    return std::nullopt;
  }
};

// Puts a validated record inside another, which shows that the inner check reports at the end of
// the inner value and not at the end of the outer one.
struct Outer {
  Window window;
  double x;
  ORVIK_JSON_RECORD(Outer, window, x)
};

// Combines a record, a fixed array, a tuple holding a pair, a vector of lanes and a unit record,
// so one value passes through many of the field kinds in a single write and read.
struct Nested {
  State inner;
  std::array<double, 2> pair;
  std::tuple<double, std::uint64_t, std::pair<double, double>> tup;
  std::vector<numeric::Lanes<2>> lanes;
  IndicatorState unit;
  ORVIK_JSON_RECORD(Nested, inner, pair, tup, lanes, unit)
};

// Three fields are the smallest number for which the unknown-field message switches to the "one
// of" list.
struct Strict {
  double vals;
  double index;
  double count;
  static constexpr bool json_reject_unknown = true;
  // Turns off the positional array form, so [1,2,3] is refused as a sequence although its length
  // fits.
  static constexpr bool json_object_only = true;
  ORVIK_JSON_RECORD(Strict, vals, index, count)
};

struct StrictOne {
  double vals;
  static constexpr bool json_reject_unknown = true;
  ORVIK_JSON_RECORD(StrictOne, vals)
};

struct StrictTwo {
  double vals;
  double index;
  static constexpr bool json_reject_unknown = true;
  ORVIK_JSON_RECORD(StrictTwo, vals, index)
};

// A repeated key normally fails the read. With this flag the second value replaces the first,
// while a key that never appears is still an error.
struct LaterWins {
  double a;
  static constexpr bool json_later_key_wins = true;
  ORVIK_JSON_RECORD(LaterWins, a)
};

// Arrays nested `levels` deep, read through the hand-written primitives.
struct Deep {
  int levels = 0;
};

}  // namespace orvik::json::test_json

// The specialisation must be declared in a namespace that encloses Serde, which test_json does
// not, hence the namespace is closed before it and reopened after.
template <>
struct orvik::json::Serde<orvik::json::test_json::Deep> {
  static void write(json::Writer& w, const test_json::Deep&) { w.null(); }
  static test_json::Deep read(json::Reader& r) {
    test_json::Deep d;
    // Each level opens one array and then recurses through r.read, so the depth limit is reached
    // by the reader's own container calls and not by skip_value.
    r.begin_array("a deep array");
    // Stays 0 when the array is empty, which makes [] one level deep. For [[],[[]]] the elements
    // give 1 and 2, the maximum is 2, and the result is 3.
    int inner = 0;
    while (r.next_element()) inner = std::max(inner, r.read<test_json::Deep>().levels);
    d.levels = inner + 1;
    return d;
  }
};

namespace orvik::json::test_json {
namespace {

// A read that succeeds returns "<ok>", which matches no expected message, so a text that is
// wrongly accepted shows up as an ordinary mismatch.
template <class T>
std::string error_of(std::string_view text) {
  auto r = from_json<T>(text);
  if (r) return "<ok>";
  return r.error().message;
}

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal, so a lost sign is caught.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Digits are the shortest that read back to the same double. In this table plain notation runs
// from 0.00001 up to values below 1e16, with ".0" added to whole numbers; outside it the exponent
// form is used, as in 1e-6 and 1e+16. JSON has no spelling for non-finite values, so NaN becomes
// null and the infinities become 1e999 and -1e999, which overflow to infinity when read.
TEST(JsonNumberForm, Table) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {123.45, "123.45"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e17, "1.5e+17"},
      {1.2e-4, "0.00012"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-5e-324"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {1.2345e-5, "0.000012345"},
      {9.999e15, "9999000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
      {1.5e300, "1.5e+300"},
      {0.3, "0.3"},
      {2.0 / 3.0, "0.6666666666666666"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "1e999"},
      {-std::numeric_limits<double>::infinity(), "-1e999"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.x), c.text) << c.x;
}

TEST(JsonWriter, RecordsAndFieldKinds) {
  EXPECT_EQ(to_json(State{1.5, 2.0}), R"({"atr":1.5,"prev_close":2.0})");
  // The size confirms that no whitespace is written: 11 bytes up to the first comma, 13 for the
  // second key with its colon, 3 for 2.0 and 1 for the brace.
  EXPECT_EQ(to_json(State{1.5, 2.0}).size(), 28u);
  EXPECT_EQ(to_json(IndicatorState{}), "null");
  // The largest 64-bit value has to be written as an integer. Passing through a double would round
  // it to 18446744073709551616.
  EXPECT_EQ(to_json(Counts{18446744073709551615u, 7, 0, true}),
            R"({"a":18446744073709551615,"b":7,"c":0,"flag":true})");

  Nested n{};
  n.inner = {1.0, -0.0};
  n.pair = {0.5, 1e20};
  n.tup = {3.0, 4, {5.0, 6.0}};
  auto lane = numeric::Lanes<2>::zero();
  lane.set(0, 1.0);
  lane.set(1, -1.0);
  n.lanes = {lane, lane};
  const std::string text = to_json(n);
  EXPECT_EQ(text,
            R"({"inner":{"atr":1.0,"prev_close":-0.0},"pair":[0.5,1e+20],"tup":[3.0,4,[5.0,6.0]],)"
            R"("lanes":[[1.0,-1.0],[1.0,-1.0]],"unit":null})");

  auto back = from_json<Nested>(text);
  ASSERT_TRUE(back) << back.error().message;
  // Writing the value again and comparing text covers the whole structure without needing an
  // equality operator on Nested.
  EXPECT_EQ(to_json(*back), text);
  // The sign is checked on its own because -0.0 == 0.0 would hide its loss.
  EXPECT_TRUE(std::signbit(back->inner.prev_close));
  EXPECT_EQ(back->lanes[1][1], -1.0);
  EXPECT_EQ(std::get<2>(back->tup).second, 6.0);
}

// Wrong use of the writer throws InternalFault, unlike bad input text, which from_json returns as
// an error value.
TEST(JsonWriter, MisuseIsAnInternalFault) {
  Writer w;
  w.begin_object();
  EXPECT_THROW(w.f64(1.0), InternalFault);  // a member value without a key
  Writer unfinished;
  // The array is never closed, so finish must refuse to hand out half a text.
  unfinished.begin_array();
  EXPECT_THROW(std::move(unfinished).finish(), InternalFault);
}

TEST(JsonReader, RecordForms) {
  // Members may come in any order, whole numbers are accepted for doubles, whitespace may surround
  // tokens, and an unknown member is skipped whatever its nesting. The array form takes values by
  // position instead.
  const struct {
    const char* text;
    double atr, prev_close;
  } ok[] = {
      {R"({"atr":1.5,"prev_close":2.0})", 1.5, 2.0},
      {R"({"prev_close":2,"atr":1.5})", 1.5, 2.0},
      {" \n\t{ \"atr\" : 1.5 ,\r\n \"prev_close\" : 3 } \n", 1.5, 3.0},
      {R"({"atr":1.5,"zz":[1,{"a":[null,true,"x\"\u00e9"]}],"prev_close":-2e-3})", 1.5, -0.002},
      {R"([1.5,2.0])", 1.5, 2.0},
      {R"([ 1.5 , 2 ])", 1.5, 2.0},
  };
  for (const auto& c : ok) {
    auto r = from_json<State>(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message;
    EXPECT_EQ(r->atr, c.atr) << c.text;
    EXPECT_EQ(r->prev_close, c.prev_close) << c.text;
  }
}

// Every failure of reading a `State`, with its message and position.
TEST(JsonReader, StateErrors) {
  // Columns count the bytes consumed on the current line, and only \n starts a new line. A scalar
  // of the wrong type is reported at its last byte, since it is read first: true in {"atr":true}
  // ends at column 11. A wrong array or object is reported before its bracket, so {"atr":[1]}
  // gives column 7. A duplicate key is reported after the whitespace that follows it, which moves
  // column 14 to 16 when two spaces precede the colon.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {R"({"atr":1.5})", "missing field `prev_close` at line 1 column 11"},
      {R"({"prev_close":1.5})", "missing field `atr` at line 1 column 18"},
      {"{\r\n  \"atr\": 1.5\r\n}", "missing field `prev_close` at line 3 column 1"},
      {R"({})", "missing field `atr` at line 1 column 2"},
      {R"({"atr":1,"atr":2})", "duplicate field `atr` at line 1 column 14"},
      {"{\"atr\":1,\"atr\"  :2}", "duplicate field `atr` at line 1 column 16"},
      {R"([1.5])", "invalid length 1, expected struct State with 2 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct State with 2 elements at line 1 column 2"},
      {R"([1.5,2.0,3.0])", "trailing characters at line 1 column 10"},
      {R"([1.5,2.0,])", "trailing comma at line 1 column 10"},
      {"[1.5,\n2.0,\n3.0]", "trailing characters at line 3 column 1"},
      {R"({"atr":1.5,"prev_close":2.0}x)", "trailing characters at line 1 column 29"},
      {R"({"atr":1.5,"prev_close":2.0} })", "trailing characters at line 1 column 30"},
      {R"({"atr":true})", "invalid type: boolean `true`, expected f64 at line 1 column 11"},
      {R"({"atr":"a\"b\n"})", "invalid type: string \"a\\\"b\\n\", expected f64 at line 1 column 15"},
      {R"({"atr":[1]})", "invalid type: sequence, expected f64 at line 1 column 7"},
      {R"({"atr":{}})", "invalid type: map, expected f64 at line 1 column 7"},
      {R"("x")", "invalid type: string \"x\", expected struct State at line 1 column 3"},
      {R"(7)", "invalid type: integer `7`, expected struct State at line 1 column 1"},
      {R"(-7)", "invalid type: integer `-7`, expected struct State at line 1 column 2"},
      {R"(7.5)", "invalid type: floating point `7.5`, expected struct State at line 1 column 3"},
      {R"(null)", "invalid type: null, expected struct State at line 1 column 4"},
      // Syntax.
      {R"({)", "EOF while parsing an object at line 1 column 1"},
      {R"({"atr")", "EOF while parsing an object at line 1 column 6"},
      {R"({"atr":)", "EOF while parsing a value at line 1 column 7"},
      {R"({"atr":1.5)", "EOF while parsing an object at line 1 column 10"},
      {R"({"atr":1.5,)", "EOF while parsing a value at line 1 column 11"},
      {R"([)", "EOF while parsing a list at line 1 column 1"},
      {R"([1.5,)", "EOF while parsing a value at line 1 column 5"},
      {R"([1.5,2)", "EOF while parsing a list at line 1 column 6"},
      {R"({"at)", "EOF while parsing a string at line 1 column 4"},
      {R"({"atr" 1.5})", "expected `:` at line 1 column 8"},
      {R"({"atr":1.5 "prev_close":2})", "expected `,` or `}` at line 1 column 12"},
      {R"([1.5 2.0])", "expected `,` or `]` at line 1 column 6"},
      {R"({"atr":nul})", "expected ident at line 1 column 11"},
      {R"({"atr":nu)", "EOF while parsing a value at line 1 column 9"},
      {R"({"atr":x})", "expected value at line 1 column 8"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({,})", "key must be a string at line 1 column 2"},
      {R"({"atr":1.5,})", "trailing comma at line 1 column 12"},
      {R"({"atr":01})", "invalid number at line 1 column 9"},
      {R"({"atr":1.})", "invalid number at line 1 column 10"},
      {R"({"atr":1.)", "EOF while parsing a value at line 1 column 9"},
      {R"({"atr":1e})", "invalid number at line 1 column 10"},
      {R"({"atr":1e+)", "EOF while parsing a value at line 1 column 10"},
      {R"({"atr":-})", "invalid number at line 1 column 9"},
      {R"({"atr":-)", "EOF while parsing a value at line 1 column 8"},
      // Keys: escapes, surrogates, control characters, UTF-8.
      {R"({"a\q":1})", "invalid escape at line 1 column 5"},
      {R"({"\u12G4":1})", "invalid escape at line 1 column 7"},
      {R"({"\u12)", "EOF while parsing a string at line 1 column 6"},
      {R"({"\uDC00":1})", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"({"\uD800x":1})", "unexpected end of hex escape at line 1 column 9"},
      {R"({"\uD800\x":1})", "unexpected end of hex escape at line 1 column 10"},
      {R"({"\uD800\u0041":1})", "lone leading surrogate in hex escape at line 1 column 14"},
      {R"({"\uD800)", "EOF while parsing a string at line 1 column 8"},
      {"{\"a\x01\":1}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"{\"\xff\":1}", "invalid unicode code point at line 1 column 4"},
      {"{\"\xed\xa0\x80\":1}", "invalid unicode code point at line 1 column 6"},
      // Skipped values are checked for their syntax too.
      {R"({"zz":[1,]})", "expected value at line 1 column 10"},
      {R"({"zz":{"a":1,}})", "key must be a string at line 1 column 14"},
      {R"({"zz":[1 2]})", "expected `,` or `]` at line 1 column 10"},
      {R"({"zz":{"a" 1}})", "expected `:` at line 1 column 12"},
      {R"({"zz":"\x"})", "invalid escape at line 1 column 9"},
      {R"({"zz":tru})", "expected ident at line 1 column 10"},
      {R"({"zz":01})", "invalid number at line 1 column 8"},
      {R"({"zz":[)", "EOF while parsing a list at line 1 column 7"},
      {R"({"zz":{)", "EOF while parsing an object at line 1 column 7"},
      {R"({"zz":})", "expected value at line 1 column 7"},
  };
  // Read and skipped containers word some errors differently: [1.5,2.0,] is a "trailing comma"
  // when read, but [1,] inside an unknown member is "expected value". UTF-8 in a key is checked
  // only once its closing quote is consumed, so a lone \xff at column 3 is reported at column 4,
  // and the three bytes ED A0 80 count as three columns.
  for (const auto& c : cases) EXPECT_EQ(error_of<State>(c.text), c.message) << c.text;
}

TEST(JsonReader, SkippedValuesNeedNoRange) {
  // An unknown member is checked for its form only.
  auto r = from_json<State>(R"({"zz":[1e999,"\uDC00",-0],"atr":1,"prev_close":2})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->atr, 1.0);
}

TEST(JsonReader, KeysWithEscapesMatchFieldNames) {
  auto r = from_json<State>(R"({"\u0061tr":1,"prev\u005fclose":2,"\uD83D\uDE00":0})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->atr, 1.0);
  EXPECT_EQ(r->prev_close, 2.0);
}

TEST(JsonReader, OneFieldRecordArrayForm) {
  EXPECT_EQ(error_of<One>("[]"), "invalid length 0, expected struct One with 1 element at line 1 column 2");
  EXPECT_EQ(from_json<One>("[4]")->x, 4.0);
}

TEST(JsonReader, NestingLimit) {
  // Builds {"zz":[[...]],"atr":1,"prev_close":2}, with the arrays in an unknown member so that
  // they are skipped and not read.
  const auto nested = [](int levels) {
    return R"({"zz":)" + std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']') + R"(,"atr":1,"prev_close":2})";
  };
  // The object is the first level: 126 arrays inside it make 127.
  EXPECT_TRUE(from_json<State>(nested(126)));
  // The six bytes of {"zz": come first, then 127 brackets. The last bracket would open level 128
  // and is byte 6 + 127 = 133.
  EXPECT_EQ(error_of<State>(nested(127)), "recursion limit exceeded at line 1 column 133");
  // Skipped objects count the same.
  std::string objs = R"({"zz":)";
  // Each pass opens one more object, so the 126 of them and the outer record make exactly 127
  // levels.
  for (int i = 0; i < 126; ++i) objs += R"({"a":)";
  objs += "1" + std::string(126, '}') + R"(,"atr":1,"prev_close":2})";
  EXPECT_TRUE(from_json<State>(objs));

  // Values read (not skipped) count the same.
  auto deep = from_json<Deep>(std::string(127, '[') + std::string(127, ']'));
  // The reading path allows the same 127 levels, here without an enclosing object. One more array
  // fails at its own bracket, column 128.
  ASSERT_TRUE(deep) << deep.error().message;
  EXPECT_EQ(deep->levels, 127);
  EXPECT_EQ(error_of<Deep>(std::string(128, '[') + std::string(128, ']')),
            "recursion limit exceeded at line 1 column 128");
  // The limit is on depth, not on the number of containers.
  std::string wide = "[";
  // The 300 siblings all sit at level 2. This passes only if closing an array gives its level
  // back.
  for (int i = 0; i < 300; ++i) wide += i == 0 ? "[]" : ",[]";
  EXPECT_TRUE(from_json<Deep>(wide + "]"));
}

TEST(JsonReader, UnitRecord) {
  EXPECT_TRUE(from_json<IndicatorState>("null"));
  EXPECT_TRUE(from_json<IndicatorState>(" null\n"));
  // A container is refused before its bracket is consumed, hence column 0, whereas the number 0
  // has been read and gives column 1. A text that stops inside null is an EOF error, but a wrong
  // letter in it is "expected ident".
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{}", "invalid type: map, expected unit struct IndicatorState at line 1 column 0"},
      {"[]", "invalid type: sequence, expected unit struct IndicatorState at line 1 column 0"},
      {"0", "invalid type: integer `0`, expected unit struct IndicatorState at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"null,", "trailing characters at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<IndicatorState>(c.text), c.message) << c.text;
}

TEST(JsonReader, UnsignedCounts) {
  // Each width is tried at its largest value, the last one before the range error.
  EXPECT_EQ(*from_json<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(*from_json<std::uint64_t>("0"), 0u);
  EXPECT_EQ(*from_json<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(*from_json<std::uint16_t>("65535"), 65535u);
  // The written form decides the type: 3.0 and 1e2 are floating point even though their values are
  // whole, and -0 is too, because an integer cannot hold its sign. Integers run from -2^63 to
  // 2^64-1. Negative ones inside that range are an "invalid value", while one step beyond either
  // end turns into a floating point number and so an "invalid type".
  const struct {
    const char* text;
    const char* message;
  } u64_cases[] = {
      {"3.0", "invalid type: floating point `3.0`, expected u64 at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected u64 at line 1 column 3"},
      {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
      {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 20"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e+18`, expected u64 at line 1 column 20"},
      {"18446744073709551616",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 20"},
      {"true", "invalid type: boolean `true`, expected u64 at line 1 column 4"},
      {"\"5\"", "invalid type: string \"5\", expected u64 at line 1 column 3"},
      {"null", "invalid type: null, expected u64 at line 1 column 4"},
  };
  for (const auto& c : u64_cases) EXPECT_EQ(error_of<std::uint64_t>(c.text), c.message) << c.text;
  // 4294967296 is 2^32, one above the largest u32. It is still an integer to the reader, so the
  // message speaks of the value and not of the type.
  EXPECT_EQ(error_of<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(error_of<std::uint32_t>("5000000000"),
            "invalid value: integer `5000000000`, expected u32 at line 1 column 10");
  EXPECT_EQ(error_of<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32 at line 1 column 2");
  EXPECT_EQ(error_of<std::uint16_t>("65536"), "invalid value: integer `65536`, expected u16 at line 1 column 5");
  EXPECT_EQ(error_of<std::uint16_t>("1.5"), "invalid type: floating point `1.5`, expected u16 at line 1 column 3");

  // Inside a record the position is the field's, and the record fails as a whole.
  EXPECT_EQ(error_of<Counts>(R"({"a":1,"b":2,"c":70000,"flag":true})"),
            "invalid value: integer `70000`, expected u16 at line 1 column 22");
  // Numbers never stand for booleans, so 1 is not taken as true.
  EXPECT_EQ(error_of<Counts>(R"({"a":1,"b":2,"c":7,"flag":1})"),
            "invalid type: integer `1`, expected a boolean at line 1 column 27");
  // The array form applies the same limits, and the largest value of each width must survive it.
  auto c = from_json<Counts>(R"([18446744073709551615,4294967295,65535,false])");
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->a, 18446744073709551615u);
  EXPECT_EQ(c->c, 65535u);
}

TEST(JsonReader, DoublesReadExactly) {
  // Several rows sit beside a rounding boundary. Half the smallest subnormal is about
  // 2.47032822920623272e-324, so a text ending in 328 rounds up to it and one ending in 327 rounds
  // down to zero. 1.7976931348623158e308 still rounds to the largest double. A zero mantissa stays
  // zero even with an exponent too long for a 64-bit integer.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"3", 3.0},
      {"-3", -3.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0.1", 0.1},
      {"1E2", 100.0},
      {"1e-2", 0.01},
      {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
      {"1.7976931348623158e308", std::numeric_limits<double>::max()},
      {"1e-400", 0.0},
      {"2.4703282292062327e-324", 0.0},
      {"0e99999999999999999999", 0.0},
  };
  for (const auto& c : cases) {
    auto r = from_json<double>(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message;
    EXPECT_EQ(bits(*r), bits(c.value)) << c.text;
  }
  // Underflow keeps the sign.
  for (const char* neg : {"-0", "-0.0", "-1e-400"}) {
    auto r = from_json<double>(neg);
    ASSERT_TRUE(r) << neg;
    // A plain == would accept 0.0 here, so the bits are compared.
    EXPECT_EQ(bits(*r), bits(-0.0)) << neg;
  }
  // A magnitude beyond every double is the infinity of its sign, the form an
  // infinity is written in; a number read as a count still fails.
  for (const char* huge : {"1.7976931348623159e308", "1e999", "1e400", "1e99999999999999999999"}) {
    auto r = from_json<double>(huge);
    ASSERT_TRUE(r) << huge;
    EXPECT_EQ(*r, std::numeric_limits<double>::infinity()) << huge;
    // The same text with a minus sign must give the opposite infinity, so the sign has to survive
    // the overflow.
    auto n = from_json<double>(std::string("-") + huge);
    ASSERT_TRUE(n) << huge;
    EXPECT_EQ(*n, -std::numeric_limits<double>::infinity()) << huge;
  }
  // The same magnitudes in plain digits, as the exponent form reads them:
  // 2e308 in 309 digits, 1e309 in 310, 400 nines, a point after them.
  const std::string nines(400, '9');
  for (const std::string& huge : {"2" + std::string(308, '0'), "1" + std::string(309, '0'), nines,
                                  nines + ".5"}) {
    auto r = from_json<double>(huge);
    ASSERT_TRUE(r) << huge;
    EXPECT_EQ(*r, std::numeric_limits<double>::infinity()) << huge;
    auto n = from_json<double>("-" + huge);
    ASSERT_TRUE(n) << huge;
    EXPECT_EQ(*n, -std::numeric_limits<double>::infinity()) << huge;
  }
  // Tiny ones written out are still a zero of their sign.
  for (const std::string& tiny : {"0." + std::string(400, '0') + "1", "0." + std::string(330, '0') + nines}) {
    // The first text is 1e-401 and the second just under 1e-330, both far below half the smallest
    // subnormal. The second also carries 400 significant digits, so neither leading zeros nor a
    // long mantissa may change the result.
    auto r = from_json<double>(tiny);
    ASSERT_TRUE(r) << tiny;
    EXPECT_EQ(bits(*r), bits(0.0)) << tiny;
    auto n = from_json<double>("-" + tiny);
    ASSERT_TRUE(n) << tiny;
    EXPECT_EQ(bits(*n), bits(-0.0)) << tiny;
  }
  // Counts do not share the overflow to infinity. 18446744073709551616 fits a double and fails as
  // an "invalid type", but a magnitude beyond every double is "out of range", reported after the
  // last digit.
  EXPECT_EQ(error_of<std::uint64_t>("1e400"), "number out of range at line 1 column 5");
  EXPECT_EQ(error_of<std::uint64_t>(nines), "number out of range at line 1 column 400");
}

TEST(JsonRoundTrip, RandomDoublesBitForBit) {
  // The seed is fixed, and the standard defines this engine's output, so a failing bit pattern
  // comes up again on the next run.
  std::mt19937_64 rng(20240607);
  // The fixed values cover both ends of the subnormal and normal ranges, both signs of zero, and
  // the neighbours of the points where the written form changes: 1e16 against 9999999999999998,
  // and 1e-5 against 9.999999999999999e-6. The sum 0.1 + 0.2 needs 17 digits, 0.30000000000000004.
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF}),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::epsilon(),
                                1e-5,
                                9.999999999999999e-6,
                                1e16,
                                9999999999999998.0,
                                5e-324,
                                0.1 + 0.2};
  for (int i = 0; i < 100000; ++i) {
    // Random bits spread evenly over the exponents, which random decimal values would not. About
    // one pattern in 2048 is infinite or NaN and is dropped, since a NaN is written as null and
    // its payload bits could not match.
    const double x = std::bit_cast<double>(rng());
    if (std::isfinite(x)) values.push_back(x);
  }
  // Adds numbers of everyday size, which random bit patterns seldom produce.
  std::uniform_real_distribution<double> unit(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) values.push_back(unit(rng));
  // Vectors, records and bare numbers go through the same path.
  const std::string text = to_json(values);
  auto back = from_json<std::vector<double>>(text);
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_EQ(back->size(), values.size());
  // ASSERT stops at the first mismatch, so a broken formatter does not print a line for each of
  // the many thousand values.
  for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(bits((*back)[i]), bits(values[i])) << to_json(values[i]);
}

// Damaged texts either read or fail with a positioned message; nothing else
// (no crash, no internal fault, no read outside the text).
TEST(JsonReader, DamagedTextsFailCleanly) {
  Nested n{};
  n.inner = {1.5, -2.25e-7};
  n.pair = {3.0, 1e300};
  n.tup = {1.0, 42, {0.5, -0.5}};
  n.lanes.resize(3, numeric::Lanes<2>::splat(7.0));
  // The second object after the record adds escapes, literals and nesting for the edits to hit.
  const std::string base = to_json(n) + R"( {"\u00e9\"":[true,false,null,"x"]})";
  // Mostly bytes that mean something in JSON, so an edit often gives a text that is nearly valid
  // and gets deep into the reader. The last two are a control character and a byte that cannot
  // occur in UTF-8.
  static constexpr char kBytes[] = "{}[]:,\"\\u0123456789-+.eEnulltruefalse \n\x01\xff";
  std::mt19937_64 rng(7);
  int read = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string t = base.substr(0, to_json(n).size());
    if (i % 3 == 0) t = base;  // also exercise the skipper through trailing text
    const int edits = 1 + static_cast<int>(rng() % 4);
    // Earlier edits may have erased the whole text, and the modulo by t.size() below would then
    // divide by zero.
    for (int e = 0; e < edits && !t.empty(); ++e) {
      const std::size_t at = rng() % t.size();
      // The 1 taken off sizeof leaves out the terminating null of the literal.
      const char c = kBytes[rng() % (sizeof kBytes - 1)];
      switch (rng() % 3) {
        case 0: t[at] = c; break;
        case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        // Removes one to three bytes. Near the end of the text std::string::erase stops at the end
        // by itself.
        default: t.erase(at, 1 + rng() % 3);
      }
    }
    // Only returned errors are tolerated. An exception that escapes from this call, such as
    // InternalFault, fails the test.
    std::expected<Nested, Error> r = from_json<Nested>(t);
    if (r) {
      ++read;
      continue;
    }
    const std::string& m = r.error().message;
    ASSERT_NE(m.find(" at line "), std::string::npos) << t << " -> " << m;
    ASSERT_NE(m.find(" column "), std::string::npos) << t << " -> " << m;
  }
  // At least one damaged text must still read, for example after an edit that only changes a
  // digit. Otherwise the loop would have exercised nothing but failures.
  EXPECT_GT(read, 0);
}

TEST(JsonRoundTrip, NonFiniteNumbersReadBackAsTheyWere) {
  // A state that met a missing bar, or divided by zero, is restored as it was.
  const double inf = std::numeric_limits<double>::infinity();
  for (const State& s : {State{-inf, 1.0}, State{inf, std::nan("")}}) {
    const std::string text = to_json(s);
    const auto r = from_json<State>(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(bits(r->atr), bits(s.atr)) << text;
    // NaN is compared by kind only, because null carries neither its sign nor its payload.
    EXPECT_EQ(std::isnan(r->prev_close), std::isnan(s.prev_close)) << text;
  }
  EXPECT_EQ(to_json(State{-inf, std::nan("")}), R"({"atr":-1e999,"prev_close":null})");
  // null is accepted as NaN for a lane element too, and whole numbers beside it still read as
  // doubles.
  const auto lanes = from_json<numeric::Lanes<2>>("[1,null]");
  ASSERT_TRUE(lanes);
  EXPECT_TRUE(std::isnan((*lanes)[1]));
}

TEST(JsonReader, FieldKindMessages) {
  using Tup = std::tuple<double, double, double>;
  // For fixed lengths, too few elements are reported at the closing bracket with the number found,
  // and too many as trailing characters at the first surplus element: in [1,2,3,4,5] the 5 is at
  // column 10. A pair is described as a tuple of size 2, and Lanes as an array.
  const struct {
    std::string got, message;
  } cases[] = {
      {error_of<std::vector<double>>("{}"), "invalid type: map, expected a sequence at line 1 column 0"},
      {error_of<std::vector<double>>("[1,]"), "trailing comma at line 1 column 4"},
      {error_of<std::array<double, 2>>("[1]"), "invalid length 1, expected an array of length 2 at line 1 column 3"},
      {error_of<std::array<double, 4>>("[1,2,3,4,5]"), "trailing characters at line 1 column 10"},
      {error_of<std::array<double, 4>>("null"), "invalid type: null, expected an array of length 4 at line 1 column 4"},
      {error_of<Tup>("[1,2]"), "invalid length 2, expected a tuple of size 3 at line 1 column 5"},
      {error_of<Tup>("[1,2,3,4]"), "trailing characters at line 1 column 8"},
      {error_of<std::pair<double, double>>("1"), "invalid type: integer `1`, expected a tuple of size 2 at line 1 column 1"},
      {error_of<numeric::Lanes<2>>("[1]"),
       "invalid length 1, expected an array of length 2 at line 1 column 3"},
      {error_of<bool>("1"), "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {error_of<bool>("tru"), "EOF while parsing a value at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.message);
  EXPECT_EQ(*from_json<std::vector<double>>("[]"), std::vector<double>{});
  EXPECT_EQ(*from_json<bool>("false"), false);
}

TEST(JsonReader, RecordFlags) {
  // Unknown and duplicate keys are both reported once the key and the whitespace after it are
  // consumed, which is why two spaces move column 20 to 22. Strict still refuses duplicates, as
  // rejecting unknown names does not change that. LaterWins skips the unknown b and then fails for
  // lack of a.
  const struct {
    std::string got, message;
  } cases[] = {
      {error_of<Strict>(R"({"vals":1,"prev_idx":2})"),
       "unknown field `prev_idx`, expected one of `vals`, `index`, `count` at line 1 column 20"},
      {error_of<Strict>(R"({"vals":1,"prev_idx"  :2})"),
       "unknown field `prev_idx`, expected one of `vals`, `index`, `count` at line 1 column 22"},
      {error_of<Strict>(R"([1,2,3])"), "invalid type: sequence, expected struct Strict at line 1 column 0"},
      {error_of<Strict>(R"({"vals":1,"vals":2})"), "duplicate field `vals` at line 1 column 16"},
      {error_of<LaterWins>(R"({"b":1})"), "missing field `a` at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.message);
  auto later = from_json<LaterWins>(R"({"a":1,"a":2})");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->a, 2.0);
}

TEST(JsonReader, UnknownFieldListForms) {
  // The wording follows the number of fields: one name stands alone, two are joined by "or", and
  // three or more are listed after "one of".
  EXPECT_EQ(error_of<StrictOne>(R"({"k":1})"), "unknown field `k`, expected `vals` at line 1 column 4");
  EXPECT_EQ(error_of<StrictTwo>(R"({"k":1})"), "unknown field `k`, expected `vals` or `index` at line 1 column 4");
  // Seen before its value: the value is never read.
  EXPECT_EQ(error_of<StrictTwo>(R"({"k"})"), "unknown field `k`, expected `vals` or `index` at line 1 column 5");
}

TEST(JsonReader, ValidateHook) {
  EXPECT_TRUE(from_json<Window>(R"({"vals":[1,2],"index":1})"));
  // The hook runs as soon as its own record is complete, so the position is that record's closing
  // bracket. In the first Outer case this is column 31, before x has been read. In the vector case
  // the first element passes and the second fails at its own end, column 46.
  const struct {
    std::string got, message;
  } cases[] = {
      {error_of<Window>(R"({"vals":[1,2],"index":2})"), "index out of range at line 1 column 24"},
      {error_of<Window>(R"([[],0])"), "index out of range at line 1 column 6"},
      {error_of<Outer>(R"({"window":{"vals":[],"index":0},"x":1})"), "index out of range at line 1 column 31"},
      {error_of<Outer>(R"({"x":1,"window":[[5],3]})"), "index out of range at line 1 column 23"},
      {error_of<std::vector<Window>>(R"([{"vals":[1],"index":0},{"vals":[1],"index":1}])"),
       "index out of range at line 1 column 46"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.message);
}

// The primitives a hand-written buffer form is built from.
TEST(JsonReader, HandWrittenPrimitives) {
  Reader r(R"( {"vals": [[1,2],[3,4]], "skip": {"a":[1]}, "index": 7} )");
  // Peeking consumes nothing, so begin_object can still open the same value. A hand-written form
  // can use this to choose between layouts.
  EXPECT_EQ(r.peek_kind(), Kind::Object);
  r.begin_object("a Buffer struct");
  auto k = r.next_key();
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, "vals");
  EXPECT_EQ(r.peek_kind(), Kind::Array);
  const auto vals = r.read<std::vector<numeric::Lanes<2>>>();
  ASSERT_EQ(vals.size(), 2u);
  EXPECT_EQ(vals[1][0], 3.0);
  k = r.next_key();
  EXPECT_EQ(*k, "skip");
  // Each key's value must be read or skipped before the next key is asked for, even when the value
  // is of no interest.
  r.skip_value();
  k = r.next_key();
  EXPECT_EQ(*k, "index");
  EXPECT_EQ(r.read_u64(), 7u);
  // An empty result means the closing brace was reached, which is how a loop over keys ends.
  EXPECT_FALSE(r.next_key());
  // A space follows the closing brace in the text, and finish has to accept it.
  r.finish();

  // Reading a key without its value, or a value where none is due, is a bug
  // in the caller.
  Reader twice(R"({"a":1,"b":2})");
  twice.begin_object("x");
  (void)twice.next_key();
  // The value of "a" is still pending, so asking for another key throws instead of silently losing
  // the place in the text.
  EXPECT_THROW((void)twice.next_key(), InternalFault);

  EXPECT_EQ(error_of<std::vector<double>>("[1,2"), "EOF while parsing a list at line 1 column 4");
}

// Has no record macro; its JSON form comes entirely from the Serde specialisation that follows.
struct BufferLike {
  std::vector<double> vals;
};

}  // namespace
}  // namespace orvik::json::test_json

// Accepts only the object form, skips unknown members, and lets a repeated vals replace the
// earlier one, because no duplicate check is made.
template <>
struct orvik::json::Serde<orvik::json::test_json::BufferLike> {
  static void write(json::Writer& w, const test_json::BufferLike& b) {
    w.begin_object();
    w.member("vals", b.vals);
    w.end_object();
  }
  static test_json::BufferLike read(json::Reader& r) {
    test_json::BufferLike b;
    // Kept apart from b.vals because an empty vector cannot tell a missing member from
    // {"vals":[]}, which is valid.
    bool has_vals = false;
    r.begin_object("a Buffer struct");
    // Both branches consume the value of the key. Without the skip_value in the second one, the
    // next call of next_key would throw InternalFault.
    while (auto key = r.next_key()) {
      if (*key == "vals") {
        b.vals = r.read<std::vector<double>>();
        has_vals = true;
      } else {
        r.skip_value();
      }
    }
    // Checked after the loop, since the member may come last. The closing brace is consumed by
    // then, so { } is reported at column 3.
    if (!has_vals) r.missing_field("vals");
    return b;
  }
};

namespace orvik::json::test_json {
namespace {

TEST(JsonReader, HandWrittenForm) {
  EXPECT_EQ(to_json(BufferLike{{1.0, 2.5}}), R"({"vals":[1.0,2.5]})");
  auto b = from_json<BufferLike>(R"({"vals":[1],"vals":[2,3]})");
  ASSERT_TRUE(b);
  // The second vals replaces the first and is not appended to it, so the 1 is gone.
  EXPECT_EQ(b->vals, (std::vector<double>{2.0, 3.0}));
  EXPECT_EQ(error_of<BufferLike>("[[1]]"), "invalid type: sequence, expected a Buffer struct at line 1 column 0");
  EXPECT_EQ(error_of<BufferLike>("{ }"), "missing field `vals` at line 1 column 3");
  EXPECT_EQ(error_of<BufferLike>("5"), "invalid type: integer `5`, expected a Buffer struct at line 1 column 1");
}

}  // namespace
}  // namespace orvik::json::test_json
