/*
 * Writes JSON text token by token and reads it back by pulling one value at a time, without
 * building a tree. The writer keeps a stack of open brackets that decides where commas go and
 * asserts on calls out of order. The reader moves one position through the text, while a stack of
 * frames records what each open container expects next, so a caller alternates next_key or
 * next_element with one read or skip. Bad input is thrown as detail::ReadFailure with a line and
 * column. Decoded strings share one scratch buffer, so a returned key lasts only until the next
 * string is decoded.
 */
#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvik::json {

// ---------------------------------------------------------------------------
// Number form
// ---------------------------------------------------------------------------

void append_number(std::string& out, double x) {
  // A state that met a missing bar holds NaN, and one that divided by zero
  // an infinity; both must read back as they were. JSON has no such numbers:
  // NaN is null, an infinity a number beyond every double, which reading
  // gives back as the infinity of its sign.
  if (std::isnan(x)) {
    // read_f64 turns this null back into a quiet NaN. The sign of a NaN is not kept, as this
    // return comes before the sign is written.
    out.append("null");
    return;
  }
  if (std::isinf(x)) {
    out.append(x > 0 ? "1e999" : "-1e999");
    return;
  }
  // The sign is taken from the sign bit, not from a comparison with zero, so that a negative zero
  // comes out as "-0.0" and keeps its sign when read back. From here on only the magnitude is
  // formatted.
  if (std::signbit(x)) out.push_back('-');
  x = std::fabs(x);
  if (x == 0.0) {
    out.append("0.0");
    return;
  }
  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  ORVIK_ASSERT(res.ec == std::errc(), "json: number formatting failed");
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // The text is split at the 'e' into bare digits and a decimal exponent, so the layout below can
  // place the point itself. For 1234.5 the form "1.2345e+03" gives the digits "12345" and exp 3.
  const std::size_t e_at = sci.find('e');
  char digits[24];
  std::size_t n = 0;
  for (std::size_t i = 0; i < e_at; ++i)
    if (sci[i] != '.') digits[n++] = sci[i];
  int exp = 0;
  // from_chars accepts a leading minus but no plus, so a '+' is stepped over while a '-' is left
  // for it to parse.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  const std::string_view d(digits, n);
  const int in = static_cast<int>(n);

  // Decimal exponents from -5 to 15 are written in plain notation, others with an exponent. Each
  // plain form has a point, so the reader takes it as a double and not as an integer.
  if (exp >= -5 && exp <= 15) {
    // The zeros between the point and the first digit number -exp - 1: 0.00012 has the digits "12"
    // and exp -4, giving "0." then "000" then "12".
    if (exp < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(d);
    } else if (exp < in - 1) {
      // The point falls inside the digits, after exp + 1 of them: "12345" with exp 3 becomes
      // "1234.5".
      out.append(d.substr(0, static_cast<std::size_t>(exp + 1)));
      out.push_back('.');
      out.append(d.substr(static_cast<std::size_t>(exp + 1)));
    } else {
      // The digits end before or at the units place, so zeros fill the gap: 100 has the digit "1"
      // and exp 2, which adds 2 - 1 + 1 = 2 zeros and then ".0".
      out.append(d);
      out.append(static_cast<std::size_t>(exp - in + 1), '0');
      out.append(".0");
    }
    return;
  }
  // Scientific form carries a point only if there is more than one digit, and an explicit sign on
  // the exponent without padding zeros: 1e16 gives "1e+16" and 1.5e-7 gives "1.5e-7". An exponent
  // of 0 cannot get here, as the plain range covers it.
  out.push_back(d[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(d.substr(1));
  }
  out.push_back('e');
  out.push_back(exp > 0 ? '+' : '-');
  char ebuf[8];
  const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
  out.append(ebuf, er.ptr);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

void Writer::start_value() {
  // Runs before every value, scalar or container, and checks that one is allowed here: a single
  // value at the top level, one per key in an object, any number in an array. Only array elements
  // get their comma here; in an object key() has already written it, ahead of the name.
  if (open_.empty()) {
    ORVIK_ASSERT(!top_written_, "json::Writer: a second top-level value");
    top_written_ = true;
  } else if (open_.back() == '{') {
    ORVIK_ASSERT(key_pending_, "json::Writer: an object member without a key");
    key_pending_ = false;
  } else if (comma_) {
    out_.push_back(',');
  }
}

void Writer::begin_object() {
  start_value();
  out_.push_back('{');
  open_.push_back('{');
  // Clearing the flag makes the first key inside the new object go out without a comma. The same
  // flag serves all nesting levels, which works because only the innermost open container can
  // receive anything.
  comma_ = false;
}

// Writes the comma, the name and the colon, then leaves key_pending_ set until start_value takes
// the member's value. The name is copied without escaping, so it must hold no quote, backslash or
// control character.
void Writer::key(std::string_view name) {
  ORVIK_ASSERT(!open_.empty() && open_.back() == '{' && !key_pending_, "json::Writer: key outside an object");
  if (comma_) out_.push_back(',');
  out_.push_back('"');
  out_.append(name);
  out_.append("\":");
  key_pending_ = true;
}

void Writer::end_object() {
  // A pending key is refused here because closing now would leave a member with a name and no
  // value.
  ORVIK_ASSERT(!open_.empty() && open_.back() == '{' && !key_pending_, "json::Writer: unbalanced end_object");
  out_.push_back('}');
  open_.pop_back();
  end_value();
}

void Writer::begin_array() {
  start_value();
  out_.push_back('[');
  open_.push_back('[');
  comma_ = false;
}

void Writer::end_array() {
  ORVIK_ASSERT(!open_.empty() && open_.back() == '[', "json::Writer: unbalanced end_array");
  out_.push_back(']');
  open_.pop_back();
  end_value();
}

void Writer::f64(double x) {
  start_value();
  append_number(out_, x);
  end_value();
}

void Writer::u64(std::uint64_t n) {
  start_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
  end_value();
}

void Writer::boolean(bool b) {
  start_value();
  out_.append(b ? "true" : "false");
  end_value();
}

void Writer::null() {
  start_value();
  out_.append("null");
  end_value();
}

// Moves the text out, which is why it can be called only on an rvalue. Exactly one top-level value
// must have been written and every container closed.
std::string Writer::finish() && {
  ORVIK_ASSERT(open_.empty() && top_written_, "json::Writer: unfinished text");
  return std::move(out_);
}

// ---------------------------------------------------------------------------
// Reader: positions and failures
// ---------------------------------------------------------------------------

std::string Expected::text() const {
  std::string s(a);
  s.append(b);
  s.append(m);
  // The number is part of the text only if has_n is set; otherwise the pieces are joined without
  // it.
  if (has_n) s.append(std::to_string(n));
  s.append(c);
  return s;
}

namespace {

// Nesting of arrays and objects, the outermost counting as the first.
constexpr int kMaxDepth = 127;

// These tests take an int so that the -1 peek_byte gives at the end of the text can be passed in
// and simply matches nothing.
bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one code point as one to four UTF-8 bytes, six bits in each continuation byte: 0x20AC
// becomes E2 82 AC. It does not check for surrogates; parse_escape combines or refuses them before
// calling.
void push_utf8(std::string& s, std::uint32_t cp) {
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Strict UTF-8 check: the lead byte gives the length, continuation bytes must be present and of
// the form 10xxxxxx, and the decoded value is then tested. An empty string is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. A value below it is an
    // overlong form: C0 80 decodes to 0, under the 0x80 a two-byte sequence must reach, and is
    // refused. Surrogates and values past 0x10FFFF are refused too.
    static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// A found string as the messages show it: quoted, with quotes, backslashes
// and control characters escaped.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out.append("\\u{");
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string backquoted(std::string_view s) {
  std::string out = "`";
  out.append(s);
  out.push_back('`');
  return out;
}

}  // namespace

// The bottom frame stands for the text itself: its close of 0 matches no bracket, one value is
// due, and no colon is awaited. finish() expects to find this frame alone, with its value read.
Reader::Reader(std::string_view text) : text_(text) {
  frames_.reserve(8);
  frames_.push_back(Frame{0, true, true, true});
}

// Turns a byte offset into a line and column by scanning from the start, a cost paid only on
// failure. Lines count from 1. The column is the number of bytes between the line's start and
// `at`, so multi-byte characters count more than once, and a position just after a newline is
// column 0.
void Reader::raise_at(std::string_view message, std::size_t at) const {
  const std::string_view before = text_.substr(0, at);
  const std::size_t nl = before.rfind('\n');
  const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  std::size_t line = 1;
  for (std::size_t i = 0; i < line_start; ++i)
    if (text_[i] == '\n') ++line;
  std::string m(message);
  m.append(" at line ");
  m.append(std::to_string(line));
  m.append(" column ");
  m.append(std::to_string(at - line_start));
  throw detail::ReadFailure{std::move(m)};
}

// A failure detected on a byte that was looked at but not consumed counts
// that byte too.
void Reader::peek_error(std::string_view message) const {
  raise_at(message, pos_ + 1 < text_.size() ? pos_ + 1 : text_.size());
}

// A failure of a record's or a buffer's own rules. While its container is
// still open the position is taken where the container would be closed: past
// whitespace and past the closing bracket if that is what follows.
void Reader::custom(std::string_view message) {
  // just_closed_ means the container being judged has already been closed and the position is past
  // its bracket. Without this test the top frame would be the parent, and the parent's bracket
  // could be consumed by mistake.
  if (!just_closed_ && frames_.back().close != 0) {
    skip_ws();
    if (peek_byte() == frames_.back().close) ++pos_;
  }
  error(message);
}

void Reader::invalid_length(std::size_t len, const Expected& expected) {
  custom("invalid length " + std::to_string(len) + ", expected " + expected.text());
}

void Reader::invalid_value(std::string_view found, const Expected& expected) {
  custom("invalid value: " + std::string(found) + ", expected " + expected.text());
}

void Reader::missing_field(std::string_view name) { custom("missing field " + backquoted(name)); }

void Reader::duplicate_field(std::string_view name) { custom("duplicate field " + backquoted(name)); }

void Reader::unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  std::string m = "unknown field " + backquoted(key);
  // The wording follows the number of known names: none, one name alone, two joined by "or", or
  // "one of" and a comma-separated list.
  if (expected.empty()) {
    m.append(", there are no fields");
  } else {
    m.append(", expected ");
    if (expected.size() == 1) {
      m.append(backquoted(expected[0]));
    } else if (expected.size() == 2) {
      m.append(backquoted(expected[0]) + " or " + backquoted(expected[1]));
    } else {
      m.append("one of ");
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) m.append(", ");
        m.append(backquoted(expected[i]));
      }
    }
  }
  custom(m);
}

void Reader::fail(std::string_view message) { custom(message); }

// ---------------------------------------------------------------------------
// Reader: structure
// ---------------------------------------------------------------------------

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

void Reader::prepare_value() {
  Frame& f = frames_.back();
  ORVIK_ASSERT(f.value_due, "json::Reader: a value read where none is due");
  // The colon after a key is consumed by the first call that looks at the value, whether peek_kind
  // or begin_value. Setting colon_done lets a read follow a peek without asking for a second
  // colon. Array elements and the top-level value start with it set.
  if (!f.colon_done) {
    skip_ws();
    const int c = peek_byte();
    if (c == ':') ++pos_;
    else if (c < 0) peek_error("EOF while parsing an object");
    else peek_error("expected `:`");
    f.colon_done = true;
  }
}

void Reader::begin_value() {
  prepare_value();
  // The value counts as taken before it is parsed, so a second read without a new next_key or
  // next_element trips the assertion in prepare_value.
  frames_.back().value_due = false;
  just_closed_ = false;
  skip_ws();
  if (pos_ >= text_.size()) peek_error("EOF while parsing a value");
}

// Names the coming value by its first byte and leaves it unread and still due, so a read or a skip
// must follow. Only the colon and whitespace are consumed. The rest of the value is not checked:
// "nope" still answers Null and fails when it is read.
Kind Reader::peek_kind() {
  prepare_value();
  skip_ws();
  switch (peek_byte()) {
    case -1: return Kind::End;
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default: return (peek_byte() == '-' || is_digit(peek_byte())) ? Kind::Number : Kind::Invalid;
  }
}

void Reader::check_depth() {
  // The check comes before the new container is counted, so 127 may be open at once and the 128th
  // fails. In skip_any it also bounds the recursion.
  if (depth_ >= kMaxDepth) peek_error("recursion limit exceeded");
}

void Reader::open(char close) {
  check_depth();
  ++depth_;
  ++pos_;
  // A fresh container has had no entry yet and has no value due: next_key or next_element must be
  // called before anything is read in it.
  frames_.push_back(Frame{close, true, false, true});
}

void Reader::close_frame() {
  ++pos_;
  --depth_;
  frames_.pop_back();
  // Tells custom() that the position is already past this container's bracket. The next key,
  // element or value clears it again.
  just_closed_ = true;
}

void Reader::begin_object(const Expected& expected) {
  begin_value();
  if (peek_byte() != '{') invalid_type_here(expected);
  open('}');
}

void Reader::begin_array(const Expected& expected) {
  begin_value();
  if (peek_byte() != '[') invalid_type_here(expected);
  open(']');
}

// Accepts a record as an object or, if allowed, as an array. The result tells the caller how to go
// on: true means next_key, false means next_element.
bool Reader::begin_record(const Expected& expected, bool accept_array) {
  begin_value();
  const int c = peek_byte();
  if (c == '{') {
    open('}');
    return true;
  }
  if (c == '[' && accept_array) {
    open(']');
    return false;
  }
  invalid_type_here(expected);
}

// Moves to the next member and returns its decoded key, after which its value must be read or
// skipped. At the closing brace it closes the frame itself and returns nullopt, so end_object must
// not be called afterwards. The key is a view of scratch_ and is overwritten by the next decoded
// string, so copy it if it is needed for longer.
std::optional<std::string_view> Reader::next_key() {
  Frame& f = frames_.back();
  ORVIK_ASSERT(f.close == '}' && !f.value_due, "json::Reader: next_key outside an object or before the value");
  skip_ws();
  int c = peek_byte();
  if (c < 0) peek_error("EOF while parsing an object");
  if (c == '}') {
    close_frame();
    return std::nullopt;
  }
  if (c == ',' && !f.first) {
    ++pos_;
    skip_ws();
    c = peek_byte();
  } else if (f.first) {
    f.first = false;
  } else {
    peek_error("expected `,` or `}`");
  }
  if (c == '"') {
    ++pos_;
    just_closed_ = false;
    const std::string_view key = parse_string();
    f.value_due = true;
    f.colon_done = false;
    return key;
  }
  // A brace can reach this point only after a comma, since one found earlier has closed the object
  // above.
  if (c == '}') peek_error("trailing comma");
  if (c < 0) peek_error("EOF while parsing a value");
  peek_error("key must be a string");
}

// Closes an object when the caller wants no more members, and fails on anything but the brace. It
// is for objects that next_key has not already closed.
void Reader::end_object() {
  Frame& f = frames_.back();
  ORVIK_ASSERT(f.close == '}' && !f.value_due, "json::Reader: end_object outside an object or before the value");
  skip_ws();
  const int c = peek_byte();
  if (c == '}') close_frame();
  else if (c == ',') peek_error("trailing comma");
  else if (c < 0) peek_error("EOF while parsing an object");
  else peek_error("trailing characters");
}

// Makes the next element due and returns true, or closes the array and returns false at the
// bracket. After false the frame is gone, so end_array must not follow. A comma is needed before
// every element but the first.
bool Reader::next_element() {
  Frame& f = frames_.back();
  ORVIK_ASSERT(f.close == ']' && !f.value_due, "json::Reader: next_element outside an array or before the value");
  skip_ws();
  const int c = peek_byte();
  if (c < 0) peek_error("EOF while parsing a list");
  if (c == ']') {
    close_frame();
    return false;
  }
  if (f.first) {
    f.first = false;
  } else if (c == ',') {
    ++pos_;
    skip_ws();
    const int d = peek_byte();
    if (d == ']') peek_error("trailing comma");
    if (d < 0) peek_error("EOF while parsing a value");
  } else {
    peek_error("expected `,` or `]`");
  }
  f.value_due = true;
  just_closed_ = false;
  return true;
}

// Closes an array after a number of elements the caller has fixed. Reading two elements of [1,2,3]
// and calling this fails with "trailing characters", while [1,2,] fails with "trailing comma".
void Reader::end_array() {
  Frame& f = frames_.back();
  ORVIK_ASSERT(f.close == ']' && !f.value_due, "json::Reader: end_array outside an array or before the value");
  skip_ws();
  const int c = peek_byte();
  if (c == ']') {
    close_frame();
  } else if (c == ',') {
    ++pos_;
    skip_ws();
    if (peek_byte() == ']') peek_error("trailing comma");
    peek_error("trailing characters");
  } else if (c < 0) {
    peek_error("EOF while parsing a list");
  } else {
    peek_error("trailing characters");
  }
}

void Reader::finish() {
  // The top-level value must have been read and every container closed. Whitespace may follow it,
  // but nothing else.
  ORVIK_ASSERT(frames_.size() == 1 && !frames_.back().value_due, "json::Reader: unfinished read");
  skip_ws();
  if (pos_ < text_.size()) peek_error("trailing characters");
}

// ---------------------------------------------------------------------------
// Reader: scalars
// ---------------------------------------------------------------------------

void Reader::ident(const char* rest) {
  // Matches the remaining letters of a literal whose first letter the caller has consumed. It does
  // not look past the last one: in "nullx" the x is left for whatever is read next to refuse.
  for (; *rest != 0; ++rest) {
    if (pos_ >= text_.size()) error("EOF while parsing a value");
    if (text_[pos_++] != *rest) error("expected ident");
  }
}

// Consumes one number (at '-' or a digit), checking only its syntax; returns
// where it started.
std::size_t Reader::scan_number() {
  const std::size_t start = pos_;
  if (text_[pos_] == '-') ++pos_;
  if (pos_ >= text_.size()) error("EOF while parsing a value");
  const char first = text_[pos_++];
  // A leading zero must stand alone before the point or exponent: "0.5" and "0e3" pass, "01" does
  // not.
  if (first == '0') {
    if (is_digit(peek_byte())) peek_error("invalid number");
  } else if (is_digit(first)) {
    while (is_digit(peek_byte())) ++pos_;
  } else {
    error("invalid number");
  }
  if (peek_byte() == '.') {
    ++pos_;
    // JSON requires a digit after the point, so "1." fails, with a different message if the text
    // ends there.
    if (!is_digit(peek_byte())) peek_error(pos_ < text_.size() ? "invalid number" : "EOF while parsing a value");
    while (is_digit(peek_byte())) ++pos_;
  }
  if (peek_byte() == 'e' || peek_byte() == 'E') {
    ++pos_;
    if (peek_byte() == '+' || peek_byte() == '-') ++pos_;
    if (pos_ >= text_.size()) error("EOF while parsing a value");
    if (!is_digit(static_cast<unsigned char>(text_[pos_++]))) error("invalid number");
    while (is_digit(peek_byte())) ++pos_;
  }
  return start;
}

// Integers within 64 bits keep their exact value (negative ones down to
// -2^63); everything else, -0 included, becomes the correctly rounded double.
Reader::Number Reader::parse_number(bool huge_is_infinite) {
  const std::size_t start = scan_number();
  const std::string_view s = text_.substr(start, pos_ - start);
  const bool negative = s[0] == '-';
  const std::string_view mag = negative ? s.substr(1) : s;
  const bool integer = mag.find_first_of(".eE") == std::string_view::npos;
  if (integer) {
    // The magnitude is parsed without its sign so that the full unsigned range fits. One that
    // overflows 64 bits falls through to the double conversion: 18446744073709551616 becomes an
    // F64.
    std::uint64_t u = 0;
    const auto r = std::from_chars(mag.data(), mag.data() + mag.size(), u);
    if (r.ec == std::errc()) {
      if (!negative) return Number{Number::Type::U64, u, 0, 0.0};
      constexpr std::uint64_t kMinMag = std::uint64_t{1} << 63;
      // A zero magnitude is left out so that "-0" goes on to become the double -0.0, which an
      // integer could not hold. 2^63 is handled apart because it does not fit in a signed 64-bit
      // value and so could not be converted and then negated.
      if (u != 0 && u <= kMinMag)
        return Number{Number::Type::I64, 0, u == kMinMag ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u), 0.0};
    }
  }
  double f = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), f);
  // from_chars reports overflow and underflow with the same code and leaves f untouched, so the
  // text itself has to tell which of the two it was.
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: huge magnitudes fail, tiny ones are a zero of
    // the number's sign. Decide by the decimal exponent of the leading
    // significant digit.
    // The digits before the point count from the first nonzero one to the
    // point: 2e308 written in 309 digits has its lead at 10^308, as 2e308.
    std::size_t i = 0;
    long long lead = -1;  // exponent of the first nonzero digit, from the digits alone
    long long int_digits = 0;
    long long lead_at = -1;  // where it stands among the digits before the point
    bool found = false;
    bool after_point = false;
    long long frac_pos = 0;
    for (; i < mag.size() && mag[i] != 'e' && mag[i] != 'E'; ++i) {
      const char c = mag[i];
      if (c == '.') {
        after_point = true;
        continue;
      }
      if (after_point) ++frac_pos;
      else ++int_digits;
      if (!found && c != '0') {
        found = true;
        // A first nonzero digit after the point has a negative exponent equal to its place: in
        // 0.001e400 it is -3, and -3 + 400 = 397 marks the number as huge.
        if (after_point) lead = -frac_pos;
        else lead_at = int_digits - 1;
      }
    }
    // In 2000e305 there are four digits before the point and the lead is at 0, so its exponent is
    // 4 - 1 - 0 = 3, and 3 + 305 = 308 is positive: too large. 1e-400 gives 0 - 400 and becomes a
    // zero.
    if (lead_at >= 0) lead = int_digits - 1 - lead_at;
    long long e = 0;
    if (i < mag.size()) {
      const char* p = mag.data() + i + 1;
      const char* end = mag.data() + mag.size();
      bool eneg = false;
      if (*p == '+' || *p == '-') eneg = *p++ == '-';
      // The exponent stops growing once it reaches 100000000, so a very long run of exponent
      // digits cannot overflow e.
      for (; p < end; ++p) e = e < 100000000 ? e * 10 + (*p - '0') : e;
      if (eneg) e = -e;
    }
    if (found && lead + e > 0) {
      // Only a caller that passes true, as read_f64 does, gets an infinity. This is how the
      // "1e999" written for an infinity is read back.
      if (!huge_is_infinite) error("number out of range");
      f = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    } else {
      f = negative ? -0.0 : 0.0;
    }
  } else {
    ORVIK_ASSERT(r.ec == std::errc() && r.ptr == s.data() + s.size(), "json: number conversion failed");
  }
  return Number{Number::Type::F64, 0, 0, f};
}

// Doubles are shown in the writer's own form, so 1.50 in the input is reported as `1.5`.
std::string Reader::describe(const Number& n) const {
  switch (n.type) {
    case Number::Type::U64: return "integer `" + std::to_string(n.u) + "`";
    case Number::Type::I64: return "integer `" + std::to_string(n.i) + "`";
    case Number::Type::F64: break;
  }
  std::string s = "floating point `";
  append_number(s, n.f);
  s.push_back('`');
  return s;
}

// Reads the next value only as far as needed to name it, then fails.
void Reader::invalid_type_here(const Expected& expected) {
  std::string found;
  // Literals, strings and numbers are consumed while being named, so a malformed one reports its
  // own syntax error and not a type mismatch. Arrays and objects are named from their bracket
  // alone and not entered.
  switch (peek_byte()) {
    case 'n': ++pos_; ident("ull"); found = "null"; break;
    case 't': ++pos_; ident("rue"); found = "boolean `true`"; break;
    case 'f': ++pos_; ident("alse"); found = "boolean `false`"; break;
    case '"': ++pos_; found = "string " + quote(parse_string()); break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (peek_byte() == '-' || is_digit(peek_byte())) found = describe(parse_number());
      else peek_error("expected value");
  }
  error("invalid type: " + found + ", expected " + expected.text());
}

void Reader::invalid_type(const Expected& expected) {
  begin_value();
  invalid_type_here(expected);
}

double Reader::read_f64() {
  begin_value();
  const int c = peek_byte();
  // null is accepted as NaN, matching what append_number writes.
  if (c == 'n') {
    ++pos_;
    ident("ull");
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (c != '-' && !is_digit(c)) invalid_type_here("f64");
  const Number n = parse_number(true);
  // Integer literals are accepted too. Those that need more than 53 bits are rounded to a double
  // by the cast.
  switch (n.type) {
    case Number::Type::U64: return static_cast<double>(n.u);
    case Number::Type::I64: return static_cast<double>(n.i);
    case Number::Type::F64: break;
  }
  return n.f;
}

// Shared by the unsigned readers, with `max` as the inclusive limit. A literal with a point or
// exponent is a wrong type even if its value is whole, while a negative or too large integer is a
// wrong value: for u16, 1.0 fails as a type and both -1 and 70000 as values. An integer beyond 64
// bits arrives as a double and so also fails as a type.
std::uint64_t Reader::read_unsigned(std::uint64_t max, const char* name) {
  begin_value();
  const int c = peek_byte();
  if (c != '-' && !is_digit(c)) invalid_type_here(name);
  const Number n = parse_number();
  if (n.type == Number::Type::F64)
    error("invalid type: " + describe(n) + ", expected " + name);
  if (n.type == Number::Type::I64 || n.u > max)
    error("invalid value: " + describe(n) + ", expected " + name);
  return n.u;
}

std::uint64_t Reader::read_u64() { return read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64"); }
std::uint32_t Reader::read_u32() {
  return static_cast<std::uint32_t>(read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32"));
}
std::uint16_t Reader::read_u16() {
  return static_cast<std::uint16_t>(read_unsigned(std::numeric_limits<std::uint16_t>::max(), "u16"));
}

bool Reader::read_bool() {
  begin_value();
  if (peek_byte() == 't') {
    ++pos_;
    ident("rue");
    return true;
  }
  if (peek_byte() == 'f') {
    ++pos_;
    ident("alse");
    return false;
  }
  invalid_type_here("a boolean");
}

void Reader::read_null(const Expected& expected) {
  begin_value();
  if (peek_byte() != 'n') invalid_type_here(expected);
  ++pos_;
  ident("ull");
}

// ---------------------------------------------------------------------------
// Reader: strings
// ---------------------------------------------------------------------------

unsigned Reader::hex4() {
  if (pos_ + 4 > text_.size()) {
    // Fewer than four bytes are left, so the position moves to the end and the failure is reported
    // there.
    pos_ = text_.size();
    error("EOF while parsing a string");
  }
  unsigned n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(text_[pos_++]));
    if (v < 0) error("invalid escape");
    n = (n << 4) | static_cast<unsigned>(v);
  }
  return n;
}

// After the backslash; appends the decoded character to scratch_.
void Reader::parse_escape() {
  if (pos_ >= text_.size()) error("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"': scratch_.push_back('"'); return;
    case '\\': scratch_.push_back('\\'); return;
    case '/': scratch_.push_back('/'); return;
    case 'b': scratch_.push_back('\b'); return;
    case 'f': scratch_.push_back('\f'); return;
    case 'n': scratch_.push_back('\n'); return;
    case 'r': scratch_.push_back('\r'); return;
    case 't': scratch_.push_back('\t'); return;
    case 'u': break;
    default: error("invalid escape");
  }
  const unsigned n1 = hex4();
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) error("lone leading surrogate in hex escape");
  // Outside the surrogate range, four hex digits are a whole code point.
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    push_utf8(scratch_, n1);
    return;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char want : {'\\', 'u'}) {
    if (pos_ >= text_.size()) error("EOF while parsing a string");
    if (text_[pos_++] != want) error("unexpected end of hex escape");
  }
  const unsigned n2 = hex4();
  if (n2 < 0xDC00 || n2 > 0xDFFF) error("lone leading surrogate in hex escape");
  // Each half of the pair carries ten bits: D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, plus
  // 0x10000 is 0x1F600.
  push_utf8(scratch_, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

// After the opening quote; the decoded string, valid UTF-8.
std::string_view Reader::parse_string() {
  scratch_.clear();
  std::size_t start = pos_;
  for (;;) {
    // Runs of ordinary bytes are copied in one piece. The loop stops at a quote, a backslash or a
    // control byte, and `start` is moved past each escape so that its raw characters are not
    // copied as well.
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    if (pos_ >= text_.size()) error("EOF while parsing a string");
    const char c = text_[pos_];
    scratch_.append(text_.substr(start, pos_ - start));
    ++pos_;
    if (c == '"') break;
    if (c != '\\') error("control character (\\u0000-\\u001F) found while parsing a string");
    parse_escape();
    start = pos_;
  }
  // The check covers the whole decoded string, because raw input bytes are copied without being
  // looked at one by one.
  if (!valid_utf8(scratch_)) error("invalid unicode code point");
  return scratch_;
}

// A skipped string is checked for its syntax only.
void Reader::skip_escape() {
  if (pos_ >= text_.size()) error("EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return;
    case 'u': hex4(); return;
    default: error("invalid escape");
  }
}

// Walks a string like parse_string but decodes nothing and leaves scratch_ alone, so a key
// obtained from next_key stays intact while a string value is skipped. UTF-8 validity and the
// pairing of surrogates are not looked at.
void Reader::skip_string() {
  for (;;) {
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    if (pos_ >= text_.size()) error("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == '"') return;
    if (c != '\\') error("control character (\\u0000-\\u001F) found while parsing a string");
    skip_escape();
  }
}

// ---------------------------------------------------------------------------
// Reader: skipping
// ---------------------------------------------------------------------------

void Reader::skip_value() {
  // Takes the due value through the same bookkeeping as a read, so skipping an unknown member
  // leaves the frame ready for the next next_key.
  begin_value();
  skip_any();
}

void Reader::skip_any() {
  skip_ws();
  const int c = peek_byte();
  if (c < 0) peek_error("EOF while parsing a value");
  switch (c) {
    case 'n': ++pos_; ident("ull"); return;
    case 't': ++pos_; ident("rue"); return;
    case 'f': ++pos_; ident("alse"); return;
    case '"': ++pos_; skip_string(); return;
    case '[': {
      // Nested containers are skipped by recursion and counted in depth_ but get no frame, so the
      // frame stack still describes the container the caller is in. depth_ is lowered again on
      // leaving, and the limit thus covers read and skipped nesting together.
      check_depth();
      ++depth_;
      ++pos_;
      for (bool first = true;; ) {
        skip_ws();
        const int d = peek_byte();
        if (d == ']') {
          ++pos_;
          break;
        }
        if (d == ',' && !first) ++pos_;
        else if (d < 0) peek_error("EOF while parsing a list");
        else if (first) first = false;
        else peek_error("expected `,` or `]`");
        // After a comma this call must find a value, so [1,] fails here with "expected value" at
        // the bracket.
        skip_any();
      }
      --depth_;
      return;
    }
    case '{': {
      check_depth();
      ++depth_;
      ++pos_;
      for (bool first = true;; ) {
        skip_ws();
        int d = peek_byte();
        if (d == '}') {
          ++pos_;
          break;
        }
        // Past a comma, `d` is read again so that the key test below sees the byte after it. A
        // first member arrives there with `d` unchanged.
        if (d == ',' && !first) {
          ++pos_;
          skip_ws();
          d = peek_byte();
        } else if (d < 0) {
          peek_error("EOF while parsing an object");
        } else if (first) {
          first = false;
        } else {
          peek_error("expected `,` or `}`");
        }
        if (d == '"') {
          ++pos_;
          skip_string();
        } else if (d < 0) {
          peek_error("EOF while parsing a value");
        } else {
          peek_error("key must be a string");
        }
        skip_ws();
        const int e = peek_byte();
        if (e == ':') ++pos_;
        else if (e < 0) peek_error("EOF while parsing an object");
        else peek_error("expected `:`");
        skip_any();
      }
      --depth_;
      return;
    }
    default:
      if (c == '-' || is_digit(c)) {
        // The number is checked for syntax and not converted, so one too large for a double is
        // skipped without an error.
        scan_number();
        return;
      }
      peek_error("expected value");
  }
}

}  // namespace orvik::json
