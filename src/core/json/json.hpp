#pragma once
// The one JSON writer and reader behind every saved state.
//
// Writing appends compact JSON to one growing string; reading is a single
// forward pass over the text, building the target value directly (no
// document tree). Each type's form is given by `Serde<T>`: records declared
// with ORVIK_JSON_RECORD / ORVIK_JSON_UNIT_RECORD, the field kinds below, and
// hand-written specialisations for the ring buffers whose forms are special.
//
// Declaring a record (inside the struct, after its fields):
//
//   struct State {
//     double atr;
//     double prev_close;
//     ORVIK_JSON_RECORD(State, atr, prev_close)
//     // optional: checked after a successful read of this record, at any
//     // nesting level; a message fails the whole read at that point.
//     std::optional<std::string> validate() const;
//     // optional flags, only for the records whose saved form demands them:
//     //   static constexpr bool json_reject_unknown = true;  // unknown key fails
//     //   static constexpr bool json_object_only = true;     // no array form
//     //   static constexpr bool json_later_key_wins = true;  // repeated key replaces
//     // optional, called after validate(): fills what a field that may be
//     // absent leaves to the rest of the record
//     void json_complete();
//   };
//
// A field whose type declares `static constexpr bool json_optional = true`
// may be absent (a field added to a saved form after states were saved
// without it): it keeps its default value, and the record's json_complete()
// derives what it must. In the array form it may be left off the end.
//
// The writer gives an object keyed by the field names in declaration order.
// The reader accepts the members in any order, or an array of the field values
// in declaration order; it skips unknown keys and fails on a repeated or a
// missing field.
//
// Field kinds handled: double, bool, std::uint64_t/uint32_t/uint16_t,
// std::vector<T>, std::array<T, N>, std::tuple<...>, std::pair and nested
// records; json/lanes.hpp adds the lane pair Lanes<2> (written [lane0, lane1]).
//
// A hand-written form:
//
//   template <> struct orvik::json::Serde<MyBuffer> {
//     static void write(json::Writer& w, const MyBuffer& b) {
//       w.begin_object();
//       w.member("vals", b.vals);        // key + value
//       w.key("index"); w.u64(b.index);  // the same, by hand
//       w.end_object();
//     }
//     static MyBuffer read(json::Reader& r) {
//       MyBuffer b;
//       bool has_vals = false, has_index = false;
//       r.begin_object("a MyBuffer struct");  // anything else: invalid type
//       while (auto key = r.next_key()) {     // nullopt once '}' is consumed
//         if (*key == "vals") {
//           if (has_vals) r.duplicate_field("vals");
//           b.vals = r.read<std::vector<double>>(); has_vals = true;
//         } else if (*key == "index") {
//           if (has_index) r.duplicate_field("index");
//           b.index = r.read_u64(); has_index = true;
//         } else {
//           r.skip_value();
//         }
//       }
//       if (!has_vals) r.missing_field("vals");
//       if (!has_index) r.missing_field("index");
//       return b;
//     }
//   };
//
// Commas and the colon after a key are handled by Writer and Reader
// themselves; after next_key() returns a key, exactly one value must be read
// (or skipped) before the next call, and a misuse of that order is an internal
// fault, not silent garbage. The reader's failures are thrown as an internal
// exception type that from_json turns into `Error`; every message ends with
// " at line L column C".
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"

namespace orvik::json {

// A reader failure; `message` already ends with " at line L column C".
struct Error {
  std::string message;
};

// The form of one type. Specialise it for hand-written forms.
template <class T>
struct Serde;

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

class Writer {
 public:
  void begin_object();
  // Writes the member's key; the next value written is the member's value.
  void key(std::string_view name);
  void end_object();

  void begin_array();
  void end_array();

  // A double in the saved-state number form; NaN as null, an infinity as
  // 1e999 or -1e999.
  void f64(double x);
  void u64(std::uint64_t n);
  void boolean(bool b);
  void null();

  template <class T>
  void value(const T& v) {
    Serde<T>::write(*this, v);
  }
  template <class T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  // The text written so far; ends the writing (the structure must be closed).
  std::string finish() &&;

 private:
  void start_value();
  void end_value() { comma_ = true; }

  std::string out_;
  std::string open_;  // '{' or '[' per open container
  bool comma_ = false;
  bool key_pending_ = false;
  bool top_written_ = false;
};

// The saved-state spelling of a double (shortest round-trip digits, plain
// notation for decimal exponents -5..15, otherwise d.ddde+NN).
void append_number(std::string& out, double x);

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

// The "expected ..." part of a message, assembled only when a read fails:
// a + b + m + [n] + c, e.g. "struct " + "State" + " with " + 2 + " elements".
struct Expected {
  std::string_view a, b, m, c;
  std::size_t n = 0;
  bool has_n = false;

  constexpr Expected(const char* text) : a(text) {}
  constexpr Expected(std::string_view text) : a(text) {}
  constexpr Expected(std::string_view a_, std::string_view b_) : a(a_), b(b_) {}
  constexpr Expected(std::string_view a_, std::size_t n_, std::string_view c_ = {})
      : a(a_), c(c_), n(n_), has_n(true) {}
  constexpr Expected(std::string_view a_, std::string_view b_, std::string_view m_, std::size_t n_,
                     std::string_view c_)
      : a(a_), b(b_), m(m_), c(c_), n(n_), has_n(true) {}
  std::string text() const;
};

// The JSON kind of the next value.
enum class Kind { Null, Bool, Number, String, Array, Object, End, Invalid };

namespace detail {
// Thrown inside the reader, caught only by from_json.
struct ReadFailure {
  std::string message;
};
}  // namespace detail

class Reader {
 public:
  explicit Reader(std::string_view text);

  // The kind of the next value (End at the end of the text); consumes only
  // whitespace (and the colon after a key).
  Kind peek_kind();

  // Scalars. Each reads one whole value or fails with the standard message.
  double read_f64();
  std::uint64_t read_u64();
  std::uint32_t read_u32();
  std::uint16_t read_u16();
  bool read_bool();
  // null only; anything else fails with "invalid type: ..., expected <expected>".
  void read_null(const Expected& expected);
  // Any value, nested ones included (the nesting limit still applies).
  void skip_value();

  template <class T>
  T read() {
    return Serde<T>::read(*this);
  }

  // An object only: anything else fails with "invalid type: <found>, expected
  // <expected>".
  void begin_object(const Expected& expected);
  // The next key, or nullopt once the closing brace has been consumed. The
  // view lives until the next call on the reader. A value must be read or
  // skipped after each key.
  std::optional<std::string_view> next_key();
  // The object must end here (after a member or at once).
  void end_object();

  // An array only, as begin_object.
  void begin_array(const Expected& expected);
  // True when another element follows (read it next); false once the
  // closing bracket has been consumed.
  bool next_element();
  // The array must end here: extra elements fail with "trailing characters".
  void end_array();

  // A record: true for an object, false for an array (only when
  // accept_array); anything else fails with the invalid-type message.
  bool begin_record(const Expected& expected, bool accept_array);

  // Failures at the current position.
  // Describes the next value as found (reading it) and fails.
  [[noreturn]] void invalid_type(const Expected& expected);
  [[noreturn]] void invalid_length(std::size_t len, const Expected& expected);
  [[noreturn]] void invalid_value(std::string_view found, const Expected& expected);
  [[noreturn]] void missing_field(std::string_view name);
  [[noreturn]] void duplicate_field(std::string_view name);
  [[noreturn]] void unknown_field(std::string_view key, std::span<const std::string_view> expected);
  // Any other message (used for the validate() hook and buffer checks).
  [[noreturn]] void fail(std::string_view message);

  // Only whitespace may follow the value: otherwise "trailing characters".
  void finish();

 private:
  struct Frame {
    char close;  // '}' or ']', 0 for the top level
    bool first;
    bool value_due;
    bool colon_done;
  };
  struct Number {
    enum class Type { U64, I64, F64 } type;
    std::uint64_t u;
    std::int64_t i;
    double f;
  };

  int peek_byte() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void skip_ws();
  void prepare_value();
  void begin_value();
  void open(char close);
  void close_frame();
  void check_depth();
  void ident(const char* rest);
  std::size_t scan_number();
  // A magnitude beyond every double fails with "number out of range", or,
  // where a double is read, is the infinity of its sign.
  Number parse_number(bool huge_is_infinite = false);
  std::string_view parse_string();
  void skip_string();
  void parse_escape();
  void skip_escape();
  unsigned hex4();
  void skip_any();
  std::uint64_t read_unsigned(std::uint64_t max, const char* name);
  std::string describe(const Number& n) const;
  [[noreturn]] void invalid_type_here(const Expected& expected);

  [[noreturn]] void raise_at(std::string_view message, std::size_t at) const;
  [[noreturn]] void error(std::string_view message) const { raise_at(message, pos_); }
  [[noreturn]] void peek_error(std::string_view message) const;
  [[noreturn]] void custom(std::string_view message);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool just_closed_ = false;
  std::vector<Frame> frames_;
  std::string scratch_;
};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

namespace detail {

constexpr std::size_t count_names(std::string_view list) {
  std::size_t n = 1;
  for (char c : list)
    if (c == ',') ++n;
  return n;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> split_names(std::string_view list) {
  std::array<std::string_view, N> out{};
  std::size_t k = 0;
  std::size_t i = 0;
  while (k < N) {
    while (i < list.size() && (list[i] == ' ' || list[i] == ',')) ++i;
    std::size_t j = i;
    while (j < list.size() && list[j] != ',' && list[j] != ' ') ++j;
    out[k++] = list.substr(i, j - i);
    i = j;
  }
  return out;
}

template <class T>
concept Record = requires(T& t) {
  T::json_record_name;
  T::json_field_names;
  t.json_fields();
};

template <class T>
concept UnitRecord = requires { T::json_unit_record_name; };

template <class T>
concept HasValidate = requires(const T& t) {
  { t.validate() } -> std::same_as<std::optional<std::string>>;
};

template <class T>
constexpr bool reject_unknown() {
  if constexpr (requires { T::json_reject_unknown; }) return T::json_reject_unknown;
  else return false;
}
template <class T>
constexpr bool object_only() {
  if constexpr (requires { T::json_object_only; }) return T::json_object_only;
  else return false;
}
template <class T>
constexpr bool later_key_wins() {
  if constexpr (requires { T::json_later_key_wins; }) return T::json_later_key_wins;
  else return false;
}

template <class T>
constexpr bool optional_kind() {
  if constexpr (requires { T::json_optional; }) return T::json_optional;
  else return false;
}

template <class T>
void run_validate(Reader& r, const T& v) {
  // A check with another signature would otherwise be skipped without a word.
  static_assert(HasValidate<T> || !requires { &T::validate; },
                "validate() of a JSON record must be `std::optional<std::string> validate() const`");
  if constexpr (HasValidate<T>) {
    if (auto message = v.validate()) r.fail(*message);
  }
}

template <class Tuple, std::size_t... I>
void read_field(Reader& r, Tuple& fields, std::size_t index, std::index_sequence<I...>) {
  (void)((index == I ? (std::get<I>(fields) = r.read<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>>(), true)
                     : false) ||
         ...);
}

}  // namespace detail

template <detail::Record T>
struct Serde<T> {
  static constexpr std::size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(T::json_field_names)>>;

  static void write(Writer& w, const T& v) {
    const auto fields = v.json_fields();
    w.begin_object();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (w.member(T::json_field_names[I], std::get<I>(fields)), ...);
    }(std::make_index_sequence<N>{});
    w.end_object();
  }

  // Whether field i may be absent (its type says json_optional), and
  // whether every field from i on may.
  static constexpr bool optional(std::size_t i) {
    using Fields = decltype(std::declval<T&>().json_fields());
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((i == I && detail::optional_kind<std::remove_cvref_t<std::tuple_element_t<I, Fields>>>()) || ...);
    }(std::make_index_sequence<N>{});
  }
  static constexpr bool tail_optional(std::size_t i) {
    for (; i < N; ++i)
      if (!optional(i)) return false;
    return true;
  }

  static T read(Reader& r) {
    T out{};
    auto fields = out.json_fields();
    static_assert(std::tuple_size_v<decltype(fields)> == N, "ORVIK_JSON_RECORD: field list mismatch");
    constexpr auto seq = std::make_index_sequence<N>{};
    const auto& names = T::json_field_names;
    if (r.begin_record(Expected("struct ", T::json_record_name), !detail::object_only<T>())) {
      std::array<bool, N> seen{};
      while (auto key = r.next_key()) {
        std::size_t i = 0;
        while (i < N && names[i] != *key) ++i;
        if (i == N) {
          if constexpr (detail::reject_unknown<T>()) r.unknown_field(*key, names);
          r.skip_value();
          continue;
        }
        if (seen[i] && !detail::later_key_wins<T>()) r.duplicate_field(names[i]);
        seen[i] = true;
        detail::read_field(r, fields, i, seq);
      }
      for (std::size_t i = 0; i < N; ++i)
        if (!seen[i] && !optional(i)) r.missing_field(names[i]);
    } else {
      std::size_t i = 0;
      for (; i < N; ++i) {
        if (!r.next_element()) {
          if (tail_optional(i)) break;
          r.invalid_length(i, Expected("struct ", T::json_record_name, " with ", N, N == 1 ? " element" : " elements"));
        }
        detail::read_field(r, fields, i, seq);
      }
      if (i == N) r.end_array();
    }
    detail::run_validate(r, out);
    if constexpr (requires { out.json_complete(); }) out.json_complete();
    return out;
  }
};

template <detail::UnitRecord T>
struct Serde<T> {
  static void write(Writer& w, const T&) { w.null(); }
  static T read(Reader& r) {
    r.read_null(Expected("unit struct ", T::json_unit_record_name));
    T out{};
    detail::run_validate(r, out);
    return out;
  }
};

// ---------------------------------------------------------------------------
// Field kinds
// ---------------------------------------------------------------------------

template <>
struct Serde<double> {
  static void write(Writer& w, double x) { w.f64(x); }
  static double read(Reader& r) { return r.read_f64(); }
};
template <>
struct Serde<bool> {
  static void write(Writer& w, bool b) { w.boolean(b); }
  static bool read(Reader& r) { return r.read_bool(); }
};
template <>
struct Serde<std::uint64_t> {
  static void write(Writer& w, std::uint64_t n) { w.u64(n); }
  static std::uint64_t read(Reader& r) { return r.read_u64(); }
};
template <>
struct Serde<std::uint32_t> {
  static void write(Writer& w, std::uint32_t n) { w.u64(n); }
  static std::uint32_t read(Reader& r) { return r.read_u32(); }
};
template <>
struct Serde<std::uint16_t> {
  static void write(Writer& w, std::uint16_t n) { w.u64(n); }
  static std::uint16_t read(Reader& r) { return r.read_u16(); }
};

template <class T, class A>
struct Serde<std::vector<T, A>> {
  static void write(Writer& w, const std::vector<T, A>& v) {
    w.begin_array();
    for (const T& x : v) w.value(x);
    w.end_array();
  }
  static std::vector<T, A> read(Reader& r) {
    std::vector<T, A> out;
    r.begin_array("a sequence");
    while (r.next_element()) out.push_back(r.read<T>());
    return out;
  }
};

template <class T, std::size_t N>
struct Serde<std::array<T, N>> {
  static void write(Writer& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& x : v) w.value(x);
    w.end_array();
  }
  static std::array<T, N> read(Reader& r) {
    const Expected what("an array of length ", N);
    std::array<T, N> out{};
    r.begin_array(what);
    for (std::size_t i = 0; i < N; ++i) {
      if (!r.next_element()) r.invalid_length(i, what);
      out[i] = r.read<T>();
    }
    r.end_array();
    return out;
  }
};

namespace detail {
template <class Tuple>
struct TupleSerde {
  static constexpr std::size_t N = std::tuple_size_v<Tuple>;
  static void write(Writer& w, const Tuple& v) {
    w.begin_array();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (w.value(std::get<I>(v)), ...);
    }(std::make_index_sequence<N>{});
    w.end_array();
  }
  static Tuple read(Reader& r) {
    const Expected what("a tuple of size ", N);
    Tuple out{};
    r.begin_array(what);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((r.next_element() ? void(std::get<I>(out) = r.read<std::tuple_element_t<I, Tuple>>())
                         : r.invalid_length(I, what)),
       ...);
    }(std::make_index_sequence<N>{});
    r.end_array();
    return out;
  }
};
}  // namespace detail

template <class... Ts>
struct Serde<std::tuple<Ts...>> : detail::TupleSerde<std::tuple<Ts...>> {};
template <class A, class B>
struct Serde<std::pair<A, B>> : detail::TupleSerde<std::pair<A, B>> {};

// ---------------------------------------------------------------------------
// Top level
// ---------------------------------------------------------------------------

template <class T>
std::string to_json(const T& value) {
  Writer w;
  w.value(value);
  return std::move(w).finish();
}

template <class T>
std::expected<T, Error> from_json(std::string_view text) {
  try {
    Reader r(text);
    T value = r.read<T>();
    r.finish();
    return value;
  } catch (detail::ReadFailure& f) {
    return std::unexpected(Error{std::move(f.message)});
  }
}

}  // namespace orvik::json

// Declares a record's JSON fields; place inside the struct after its fields.
#define ORVIK_JSON_RECORD(TypeName, ...)                                                   \
  static constexpr std::string_view json_record_name = #TypeName;                         \
  static constexpr auto json_field_names =                                                \
      ::orvik::json::detail::split_names<::orvik::json::detail::count_names(#__VA_ARGS__)>( \
          #__VA_ARGS__);                                                                  \
  auto json_fields() { return std::tie(__VA_ARGS__); }                                    \
  auto json_fields() const { return std::tie(__VA_ARGS__); }

// A record without fields, written and read as null.
#define ORVIK_JSON_UNIT_RECORD(TypeName) \
  static constexpr std::string_view json_unit_record_name = #TypeName;
