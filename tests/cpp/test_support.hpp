#pragma once
// What the C++ tests share: bit comparison of doubles and series, random
// series and OHLCV bars, and the views that hand them to an indicator. A
// test file includes this instead of keeping its own copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "json/json.hpp"

namespace orvik::indicator_types {

// Output lines compare with plain vectors, EXPECT_EQ(out[0], Vec{...}) (found
// by argument-dependent lookup through the lines' allocator).
inline bool operator==(const Line& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
inline bool operator==(const Outputs& a, const std::vector<std::vector<double>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Line& x, const std::vector<double>& y) { return x == y; });
}

}  // namespace orvik::indicator_types

namespace orvik::test {

using Vec = std::vector<double>;
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();
inline constexpr double EPS = std::numeric_limits<double>::epsilon();

// Equal bits, except that any NaN equals any NaN (payloads and signs of NaN
// are not part of any result we promise).
inline bool same_bits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Every bit the same, NaN payloads and signs included: for paths that must
// move a value untouched (copies, saved states, lanes that only pass a NaN on).
inline bool identical_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

namespace detail {

template <class Cell>
bool every_cell(std::span<const double> a, std::span<const double> b, Cell same) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

template <class Cell>
void expect_every_cell(std::span<const double> a, std::span<const double> b, const std::string& what, Cell same) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(same(a[i], b[i])) << what << " cell " << i << ": " << a[i] << " vs " << b[i];
}

inline std::span<const double> view(std::initializer_list<double> values) { return {values.begin(), values.size()}; }

inline constexpr auto kSame = [](double a, double b) { return same_bits(a, b); };
inline constexpr auto kIdentical = [](double a, double b) { return identical_bits(a, b); };

}  // namespace detail

// Series and lists of lines: a verdict (for EXPECT_TRUE, EXPECT_FALSE and
// conditions) and an expectation reported cell by cell. The second side may
// be written out: expect_same(line, {1.5, NaN, 2}).
inline bool same_bits(std::span<const double> a, std::span<const double> b) {
  return detail::every_cell(a, b, detail::kSame);
}
inline bool same_bits(std::span<const double> a, std::initializer_list<double> b) {
  return same_bits(a, detail::view(b));
}
// Lists of lines: output lines (indicator_types::Line) or Vecs on either side.
template <class A, class B = Vec>
  requires std::ranges::contiguous_range<A> && std::ranges::contiguous_range<B>
bool same_bits(const std::vector<A>& a, const std::vector<B>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!same_bits(a[k], b[k])) return false;
  return true;
}

inline void expect_same(std::span<const double> a, std::span<const double> b, const std::string& what = "") {
  detail::expect_every_cell(a, b, what, detail::kSame);
}
inline void expect_same(std::span<const double> a, std::initializer_list<double> b, const std::string& what = "") {
  expect_same(a, detail::view(b), what);
}
template <class A, class B = Vec>
  requires std::ranges::contiguous_range<A> && std::ranges::contiguous_range<B>
void expect_same(const std::vector<A>& a, const std::vector<B>& b, const std::string& what = "") {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) expect_same(a[k], b[k], what + " line " + std::to_string(k));
}

inline bool identical_bits(std::span<const double> a, std::span<const double> b) {
  return detail::every_cell(a, b, detail::kIdentical);
}
inline bool identical_bits(std::span<const double> a, std::initializer_list<double> b) {
  return identical_bits(a, detail::view(b));
}

inline void expect_identical(std::span<const double> a, std::span<const double> b, const std::string& what = "") {
  detail::expect_every_cell(a, b, what, detail::kIdentical);
}

// The largest difference between the last n cells of a and of b, relative
// to the largest magnitude among b's (a line against a reference it may
// differ from by rounding); +inf where a cell is finite on one side only.
inline double relative_gap(std::span<const double> a, std::span<const double> b, std::size_t n) {
  a = a.last(n);
  b = b.last(n);
  double scale = std::numeric_limits<double>::min(), gap = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(a[i]) != std::isfinite(b[i])) return Inf;
    if (!std::isfinite(b[i])) continue;
    scale = std::max(scale, std::fabs(b[i]));
    gap = std::max(gap, std::fabs(a[i] - b[i]));
  }
  return gap / scale;
}

namespace detail {

template <class T>
void append_bits(const T& v, std::vector<std::uint64_t>& out) {
  const auto each = [&](const auto& fields) {
    std::apply([&](const auto&... f) { (append_bits(f, out), ...); }, fields);
  };
  if constexpr (std::is_same_v<T, double>) {
    out.push_back(std::bit_cast<std::uint64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    out.push_back(static_cast<std::uint64_t>(v));
  } else if constexpr (requires { v.json_fields(); }) {
    each(v.json_fields());
  } else if constexpr (requires(T& r) { r.fields(); }) {
    each(const_cast<T&>(v).fields());  // a lane record ties its fields through a non-const fields()
  } else if constexpr (requires { v.vals; v.index; v.count; v.capacity; }) {
    append_bits(v.vals, out);
    out.insert(out.end(), {v.index, v.count, static_cast<std::uint64_t>(v.capacity)});
    if constexpr (requires { v.prev_idx; }) out.push_back(v.prev_idx);
  } else if constexpr (requires { v.begin(); }) {
    for (const auto& e : v) append_bits(e, out);
  } else if constexpr (requires { T::size; v[0]; }) {
    for (std::size_t j = 0; j < T::size; ++j) append_bits(v[j], out);
  } else {
    each(v);  // a pair or a tuple
  }
}

}  // namespace detail

// Every number a value holds, in the order of its fields: a double as its 64
// bits (NaN payloads and signs included), a count or a flag as it is.
// Records go through their saved fields (a lane record through fields()),
// ring buffers through their slots and positions, lane vectors and
// sequences element by element: two values with equal lists hold the same
// bits everywhere.
template <class T>
std::vector<std::uint64_t> bits_of(const T& v) {
  std::vector<std::uint64_t> out;
  detail::append_bits(v, out);
  return out;
}

// Optional-output flags from a fixed list of booleans.
template <std::size_t F>
indicator_types::OptionalOutputs flags(const std::array<bool, F>& f) {
  return std::span<const bool>(f);
}

// Optional-output flags written as a list, FlagList{false, true}, in a form
// a calculation can view (a std::vector<bool> cannot be viewed).
struct FlagList {
  std::array<bool, 8> b{};
  std::size_t n = 0;
  FlagList(std::initializer_list<bool> l) {
    for (bool f : l) b.at(n++) = f;
  }
  operator indicator_types::OptionalOutputs() const { return std::span<const bool>(b.data(), n); }
};

// Series as the inputs of a one- or two-input indicator.
// Output lines as Vecs, for tests that extend or edit them.
inline Vec vec(std::span<const double> line) { return Vec(line.begin(), line.end()); }
inline std::vector<Vec> vecs(const indicator_types::Outputs& lines) {
  std::vector<Vec> out;
  for (const auto& line : lines) out.push_back(vec(line));
  return out;
}

inline indicator_types::Inputs<1> in(const Vec& x) { return {std::span<const double>(x)}; }
inline indicator_types::Inputs<2> in(const Vec& x, const Vec& y) {
  return {std::span<const double>(x), std::span<const double>(y)};
}

// A walk from 100 by steps k / 317, k in −1000 .. 1000, from a linear
// congruential generator: the same numbers on every platform and standard
// library, for tests that pin values computed from them.
inline Vec walk(std::size_t n, unsigned seed) {
  Vec x(n);
  double v = 100.0;
  std::uint64_t s = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (double& e : x) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    v += static_cast<double>(static_cast<std::int64_t>(s >> 11) % 2001 - 1000) / 317.0;
    e = v;
  }
  return x;
}

// A walk from `level` by standard normal steps.
inline Vec normal_walk(std::size_t n, unsigned seed, double level = 100.0) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  Vec x(n);
  double v = level;
  for (double& e : x) e = v += step(rng);
  return x;
}

// OHLCV bars. Bars written out in a test name the series they give and
// leave the others empty: Bars{.high = {..}, .low = {..}, .close = {..}}.
struct Bars {
  Vec open{}, high{}, low{}, close{}, volume{};

  std::size_t size() const { return close.size(); }
  // Bars from .. to − 1; a series left empty stays empty.
  Bars slice(std::size_t from, std::size_t to) const {
    auto cut = [&](const Vec& v) {
      return v.empty() ? Vec{} : Vec(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
    };
    return {cut(open), cut(high), cut(low), cut(close), cut(volume)};
  }

  // The series an indicator reads, in its order of inputs: all bars, or
  // bars from .. to − 1 (views, not copies).
  static constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
  indicator_types::Inputs<2> hl(std::size_t from = 0, std::size_t to = kEnd) const {
    return {part(high, from, to), part(low, from, to)};
  }
  indicator_types::Inputs<3> hlc(std::size_t from = 0, std::size_t to = kEnd) const {
    return {part(high, from, to), part(low, from, to), part(close, from, to)};
  }
  indicator_types::Inputs<4> hlcv(std::size_t from = 0, std::size_t to = kEnd) const {
    return {part(high, from, to), part(low, from, to), part(close, from, to), part(volume, from, to)};
  }
  indicator_types::Inputs<4> ohlc(std::size_t from = 0, std::size_t to = kEnd) const {
    return {part(open, from, to), part(high, from, to), part(low, from, to), part(close, from, to)};
  }

  static std::span<const double> part(const Vec& v, std::size_t from, std::size_t to) {
    return std::span<const double>(v).subspan(from, std::min(to, v.size()) - from);
  }
};

// Bars written out by their highs, lows, closes and volumes (no opens).
inline Bars hlcv_bars(Vec high, Vec low, Vec close, Vec volume) {
  return {.high = std::move(high), .low = std::move(low), .close = std::move(close), .volume = std::move(volume)};
}

// Random bars: a walk of closes, highs and lows around them, opens between,
// positive volumes. `grid` > 0 rounds every price to that step, so windows
// often hold equal highs, equal lows and flat bars (the ties that extreme
// trackers and guards must get right).
inline Bars make_bars(std::size_t n, unsigned seed, double grid = 0.0, double level = 100.0) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto on_grid = [&](double x) { return grid > 0.0 ? std::round(x / grid) * grid : x; };
  Bars b;
  double c = level;
  for (std::size_t i = 0; i < n; ++i) {
    const double prev = c;
    c += step(rng);
    const double hi = std::max(prev, c) + unit(rng), lo = std::min(prev, c) - unit(rng);
    b.open.push_back(on_grid(prev));
    b.close.push_back(on_grid(c));
    b.high.push_back(on_grid(hi));
    b.low.push_back(on_grid(lo));
    b.volume.push_back(std::round(1000.0 + 9000.0 * unit(rng)));
  }
  return b;
}

// The closes of make_bars(n, seed).
inline Vec closes(std::size_t n, unsigned seed) { return make_bars(n, seed).close; }

// Bars whose high and low lie a random spread above and below the close,
// without regard to the previous close: bars gap, so the true range is often
// a distance to the previous close rather than high − low (make_bars never
// gaps). High, low and close only.
inline Bars gap_bars(std::size_t n, unsigned seed, double level = 100.0) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> spread(0.0, 1.0);
  Bars b;
  double c = level;
  for (std::size_t i = 0; i < n; ++i) {
    c += step(rng);
    b.close.push_back(c);
    b.high.push_back(c + spread(rng));
    b.low.push_back(c - spread(rng));
  }
  return b;
}

// The shapes of market data the lane tests run over: a walk, a walk on a
// coarse grid (equal highs, equal lows: ties), missing bars (NaN in every
// series for five bars from a third of the way on, and on the bar 45 bars
// before the end, which a window ending 40 bars before the end still holds;
// and in one series alone: a high a sixth of the way on, lows for three bars
// from halfway, a close at two thirds) and a still stretch (every price
// equal for 40 bars from a quarter of the way on).
enum class Shape { walk, grid, missing, still };
inline constexpr std::array<Shape, 4> kShapes{Shape::walk, Shape::grid, Shape::missing, Shape::still};
inline const char* name_of(Shape s) {
  switch (s) {
    case Shape::walk: return "walk";
    case Shape::grid: return "grid";
    case Shape::missing: return "missing bars";
    default: return "still";
  }
}

inline Bars shaped_bars(std::size_t n, unsigned seed, Shape shape) {
  Bars b = make_bars(n, seed, shape == Shape::grid ? 0.25 : 0.0);
  const auto fill = [&](std::size_t from, std::size_t len, auto value) {
    for (Vec* v : {&b.open, &b.high, &b.low, &b.close})
      for (std::size_t i = from; i < std::min(n, from + len); ++i) (*v)[i] = value(i);
  };
  if (shape == Shape::missing) {
    fill(n / 3, 5, [](std::size_t) { return NaN; });
    if (n > 90) fill(n - 45, 1, [](std::size_t) { return NaN; });
    b.high[n / 6] = NaN;
    for (std::size_t i = n / 2; i < std::min(n, n / 2 + 3); ++i) b.low[i] = NaN;
    b.close[2 * n / 3] = NaN;
  }
  if (shape == Shape::still) {
    const double c = b.close[n / 4];
    fill(n / 4, 40, [c](std::size_t) { return c; });
  }
  return b;
}

// Lane i of a batch calculation against a one-series calculation: every
// line bit for bit (a NaN as any NaN) and the saved state's JSON text.
template <class Batch, class One>
void expect_lane_is(const Batch& batch, std::size_t i, const One& one, const std::string& what) {
  expect_same(batch.outputs[i], one.outputs, what);
  EXPECT_EQ(json::to_json(batch.states[i]), json::to_json(one.state)) << what;
}

// Two batch calculations alike, lane by lane, their states' texts too.
template <class Batch>
void expect_same_lanes(const Batch& a, const Batch& b, const std::string& what) {
  ASSERT_EQ(a.outputs.size(), b.outputs.size()) << what;
  for (std::size_t i = 0; i < a.outputs.size(); ++i) {
    expect_same(a.outputs[i], b.outputs[i], what + " lane " + std::to_string(i));
    EXPECT_EQ(json::to_json(a.states[i]), json::to_json(b.states[i])) << what << " lane " << i;
  }
}

// A state saved as JSON, read back and continued over `more` gives what
// `reference` continued over them gives: the lines and the states after.
template <class State, std::size_t I>
void expect_continues_as(const State& saved, State reference, const indicator_types::Inputs<I>& more,
                         indicator_types::OptionalOutputs flags, const std::string& what) {
  auto restored = json::from_json<State>(json::to_json(saved));
  ASSERT_TRUE(restored) << what;
  auto a = restored->batch_indicator(more, flags);
  auto b = reference.batch_indicator(more, flags);
  ASSERT_TRUE(a && b) << what;
  expect_same(*a, *b, what + " continued");
  EXPECT_EQ(json::to_json(*restored), json::to_json(reference)) << what << " continued";
}

}  // namespace orvik::test
