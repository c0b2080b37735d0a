/*
 * Checks a buffer that keeps two vectors of different element types, here doubles and two-number
 * lanes, under one shared index, count and prev_idx. A push writes one element to each vector at
 * the same slot, and the ordered copy rotates both alike, so the tests look at the two sides
 * together. The later tests save a buffer as JSON in slot order and read it back, then feed in
 * texts that break the format or the position rules. Small helpers build lane pairs, turn them
 * into comparable std::pair values and reduce a read to its error message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/multi_type_buffer/layout.hpp"
#include "ring_buffer/multi_type_buffer/multi_type_buffer.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_ring_multi_type {

using orvik::numeric::Lanes;
using orvik::ring_buffer::multi_type_buffer::multi_type_buffer::MultiTypeBuffer;
using Buf = MultiTypeBuffer<double, Lanes<2>>;
using V = std::vector<double>;
using Pairs = std::vector<std::pair<double, double>>;

namespace {

Lanes<2> lp(double a, double b) {
  auto l = Lanes<2>::zero();
  l.set(0, a);
  l.set(1, b);
  return l;
}

Pairs pairs(const std::vector<Lanes<2>>& v) {
  Pairs out;
  for (const auto& l : v) out.emplace_back(l[0], l[1]);
  return out;
}

}  // namespace

TEST(MultiTypeBuffer, FreshAndFilling) {
  auto b = Buf::create(3);
  EXPECT_EQ(b.count, 0u);
  auto [d0, p0] = b.to_ordered_vecs();
  EXPECT_TRUE(d0.empty());
  EXPECT_TRUE(p0.empty());

  b.push(1.0, lp(10, 11));
  b.push(2.0, lp(20, 21));
  EXPECT_EQ(b.index, 2u);
  EXPECT_EQ(b.count, 2u);
  EXPECT_EQ(b.prev_idx, 1u);
  // The third slot still holds its initial zero. The ordered copy below leaves it out because it
  // goes by count, not by the vector's length.
  EXPECT_EQ(b.vecs.first, (V{1, 2, 0}));
  auto [d, p] = b.to_ordered_vecs();
  EXPECT_EQ(d, (V{1, 2}));
  EXPECT_EQ(pairs(p), (Pairs{{10, 11}, {20, 21}}));
}

TEST(MultiTypeBuffer, FullWindowRotates) {
  auto b = Buf::create(2);
  b.push(1.5, lp(0.25, 0.5));
  b.push(2.5, lp(0.75, 1.25));
  EXPECT_EQ(b.index, 0u);
  EXPECT_EQ(b.prev_idx, 1u);
  // Ordered copy of a just-filled buffer is the storage itself.
  EXPECT_EQ(b.to_ordered_vecs().first, b.vecs.first);
  // The values the next push replaces are at index.
  EXPECT_EQ(b.vecs.first[b.index], 1.5);
  b.push(3.5, lp(1.75, 2.25));
  EXPECT_EQ(b.index, 1u);
  EXPECT_EQ(b.count, 2u);
  EXPECT_EQ(b.prev_idx, 0u);
  // The third push replaced 1.5 in slot 0, so time order is now slot 1, then slot 0. Both vectors
  // must rotate by the same amount, or a double would be matched with another push's pair.
  EXPECT_EQ(b.vecs.first, (V{3.5, 2.5}));
  auto [d, p] = b.to_ordered_vecs();
  EXPECT_EQ(d, (V{2.5, 3.5}));
  EXPECT_EQ(pairs(p), (Pairs{{0.75, 1.25}, {1.75, 2.25}}));
}

TEST(MultiTypeBuffer, CapacityOne) {
  auto b = Buf::create(1);
  // With one slot, index wraps to 0 on each push, so index and prev_idx coincide and the newest
  // value is the whole window.
  for (double x : {1.0, 2.0, 3.0}) {
    b.push(x, lp(x, -x));
    EXPECT_EQ(b.index, 0u);
    EXPECT_EQ(b.prev_idx, 0u);
    EXPECT_EQ(b.count, 1u);
  }
  EXPECT_EQ(b.to_ordered_vecs().first, (V{3}));
}

TEST(MultiTypeBuffer, Validate) {
  // validate returns an optional error message, so an empty result means the buffer is valid.
  EXPECT_FALSE(Buf::create(3).validate());
  // Applies one edit to a fresh valid buffer and tells whether validate then objects, so a true
  // result is due to that edit alone.
  auto broken = [](auto edit) {
    auto b = Buf::create(3);
    edit(b);
    return b.validate().has_value();
  };
  EXPECT_TRUE(broken([](Buf& b) { b.index = 3; }));
  EXPECT_TRUE(broken([](Buf& b) { b.prev_idx = 3; }));
  EXPECT_TRUE(broken([](Buf& b) { b.count = 4; }));
  // Shortens only the second vector, to 2 slots against 3, which shows that both lengths are
  // checked.
  EXPECT_TRUE(broken([](Buf& b) { b.vecs.second.pop_back(); }));
  EXPECT_TRUE(broken([](Buf& b) { b = Buf::create(0); }));
}

// ---------------------------------------------------------------------------
// Saved form
// ---------------------------------------------------------------------------

namespace {

using orvik::json::from_json;
using orvik::json::to_json;

// Returns a marker text when the read succeeds, so an input that was wrongly accepted shows up as
// a plain mismatch with the expected message.
std::string read_error(std::string_view text) {
  auto r = from_json<Buf>(text);
  return r ? std::string("<accepted>") : r.error().message;
}

// A full buffer with its oldest value in slot 1: three pushes into capacity 2 leave 3.5, 2.5 with
// index 1 and prev_idx 0. Slot order and time order differ, so a test can tell which one was
// written.
Buf example() {
  auto b = Buf::create(2);
  b.push(1.5, lp(0.25, 0.5));
  b.push(2.5, lp(0.75, 1.25));
  b.push(3.5, lp(1.75, 2.25));
  return b;
}

void expect_same(const Buf& a, const Buf& b) {
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.capacity, b.capacity);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.prev_idx, b.prev_idx);
  EXPECT_EQ(a.vecs.first, b.vecs.first);
  EXPECT_EQ(pairs(a.vecs.second), pairs(b.vecs.second));
}

}  // namespace

TEST(MultiTypeBufferJson, WrittenInSlotOrder) {
  EXPECT_EQ(to_json(example()),
            R"({"index":1,"capacity":2,"count":2,"prev_idx":0,"vecs":[[3.5,2.5],[[1.75,2.25],[0.75,1.25]]]})");
  auto partial = Buf::create(3);
  partial.push(1.0, lp(2, 3));
  partial.push(4.0, lp(5, 6));
  EXPECT_EQ(to_json(partial),
            R"({"index":2,"capacity":3,"count":2,"prev_idx":1,"vecs":[[1.0,4.0,0.0],[[2.0,3.0],[5.0,6.0],[0.0,0.0]]]})");
  auto back = from_json<Buf>(to_json(example()));
  ASSERT_TRUE(back) << back.error().message;
  expect_same(*back, example());
}

TEST(MultiTypeBufferJson, ReaderRules) {
  // Any order, unknown keys dropped, a repeated key replaces the earlier one.
  auto b = from_json<Buf>(
      R"({"vecs":[[3.5,2.5],[[1.75,2.25],[0.75,1.25]]],"index":0,"x":{"y":[1]},"prev_idx":0,"count":2,"capacity":2,"index":1})");
  ASSERT_TRUE(b) << b.error().message;
  // The text gives index as 0 and later as 1. Only the later value matches example(), so this
  // fails if the first one were kept.
  expect_same(*b, example());

  struct Case {
    const char* text;
    const char* message;
  };
  // Unlike the two-lane MultiBuffer, this reader refuses the array form. A vecs tuple or a lane
  // pair that is too short is reported where its own bracket closes, not at the end of the text.
  const Case cases[] = {
      {R"([1,2,2,0,[[],[]]])", "invalid type: sequence, expected a MultiTypeBuffer struct at line 1 column 0"},
      {R"({"index":0,"capacity":1,"prev_idx":0})", "missing field `count` at line 1 column 37"},
      {R"({"index":0,"capacity":1,"count":0,"prev_idx":0,"vecs":[[0.0]]})",
       "invalid length 1, expected a tuple of size 2 at line 1 column 61"},
      {R"({"index":0,"capacity":1,"count":0,"prev_idx":0,"vecs":[[0.0],[[1.0]]]})",
       "invalid length 1, expected an array of length 2 at line 1 column 67"},
      {R"({"index":0.5,"capacity":1,"count":0,"prev_idx":0,"vecs":[[0.0],[[0,0]]]})",
       "invalid type: floating point `0.5`, expected u64 at line 1 column 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(MultiTypeBufferJson, BrokenBuffersAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"index":2,"capacity":2,"count":2,"prev_idx":1,"vecs":[[1,2],[[1,1],[2,2]]]})",
       "MultiTypeBuffer index 2 is not below its capacity 2"},
      {R"({"index":0,"capacity":2,"count":2,"prev_idx":2,"vecs":[[1,2],[[1,1],[2,2]]]})",
       "MultiTypeBuffer prev_idx 2 is not below its capacity 2"},
      {R"({"index":0,"capacity":2,"count":3,"prev_idx":1,"vecs":[[1,2],[[1,1],[2,2]]]})",
       "MultiTypeBuffer count 3 exceeds its capacity 2"},
      {R"({"index":0,"capacity":0,"count":0,"prev_idx":0,"vecs":[[],[]]})",
       "MultiTypeBuffer capacity must be at least 1"},
      {R"({"index":0,"capacity":2,"count":2,"prev_idx":1,"vecs":[[1,2],[[1,1]]]})",
       "MultiTypeBuffer vecs hold 2 and 1 slots, expected its capacity 2"},
      {R"({"index":0,"capacity":2,"count":2,"prev_idx":1,"vecs":[[1,2,3],[[1,1],[2,2],[3,3]]]})",
       "MultiTypeBuffer vecs hold 3 and 3 slots, expected its capacity 2"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    // These checks need the complete buffer, so the error is placed at the closing brace. That
    // column equals the text's length, which is why the table need not list it.
    EXPECT_EQ(read_error(text), std::string(c.message) + " at line 1 column " + std::to_string(text.size())) << text;
  }
}

}  // namespace test_ring_multi_type
