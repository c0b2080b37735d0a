// Lock-step multi-lane buffer (ring and mirror layouts, lane packing, saved
// form) and the per-lane UnsyncBuffer's conversions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/multi_buffer/multi_buffer.hpp"
#include "ring_buffer/multi_buffer/ring_buffer.hpp"
#include "ring_buffer/multi_buffer/simd_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_ring_multi {

using namespace orvik;
using numeric::Lanes;
using ring_buffer::multi_buffer::mirror_buffer::MirrorBuffer;
using ring_buffer::multi_buffer::multi_buffer::MultiBuffer;
using ring_buffer::multi_buffer::ring_buffer::RingBuffer;
using ring_buffer::multi_buffer::simd_buffer::SimdRingBuffer;
using ring_buffer::single_buffer::generic_buffer::Buffer;
using V = std::vector<double>;
using S = std::span<const double>;

namespace {

// Compares the three positions and leaves capacity out. The checks are EXPECT, so one call can
// report several wrong positions, and a failure is listed at these lines rather than at the
// caller's.
template <std::size_t N>
void expect_positions(const MultiBuffer<double, N>& b, std::uint64_t index, std::uint64_t count,
                      std::uint64_t prev_idx) {
  EXPECT_EQ(b.index, index);
  EXPECT_EQ(b.count, count);
  EXPECT_EQ(b.prev_idx, prev_idx);
}

// Copies the range that mirror_window gives for one lane into a vector, so that it can be compared
// with a literal. The tests call it on mirror-layout buffers only.
template <std::size_t N>
V window(const MultiBuffer<double, N>& b, std::size_t lane) {
  const auto w = b.mirror_window(lane);
  return V(w.begin(), w.end());
}

}  // namespace

TEST(MultiBufferLayouts, FromSlice) {
  const V a{1, 2, 3};
  // Three values in capacity 5 take slots 0 to 2 and the other two slots stay zero. The next write
  // goes to index 3, the newest value is at prev_idx 2, and count 3 is what separates data from
  // padding.
  auto r = RingBuffer::from_slice<double, 3>({S(a), S(a), S(a)}, 5);
  for (const auto& lane : r.vals) EXPECT_EQ(lane, (V{1, 2, 3, 0, 0}));
  expect_positions(r, 3, 3, 2);
  EXPECT_TRUE(r.is_valid_ring());
  EXPECT_FALSE(r.is_valid_mirror());

  // The mirror layout stores twice the capacity, with slot i repeated at i + 5. The same positions
  // pass one layout check and fail the other, because each expects its own storage length.
  auto m = MirrorBuffer::from_slice<1>({S(a)}, 5);
  EXPECT_EQ(m.vals[0], (V{1, 2, 3, 0, 0, 1, 2, 3, 0, 0}));
  expect_positions(m, 3, 3, 2);
  EXPECT_EQ(window(m, 0), a);
  EXPECT_TRUE(m.is_valid_mirror());
  EXPECT_FALSE(m.is_valid_ring());

  const V four{1, 2, 3, 4};
  // Filling the buffer exactly wraps index from 4 to 0, so index alone cannot tell a full buffer
  // from an empty one; count does. prev_idx stays on the last slot, 3.
  auto full_ring = RingBuffer::from_slice<double, 2>({S(four), S(four)}, 4);
  EXPECT_EQ(full_ring.vals[1], four);
  expect_positions(full_ring, 0, 4, 3);
  auto full = MirrorBuffer::from_slice<2>({S(four), S(four)}, 4);
  EXPECT_EQ(full.vals[1], (V{1, 2, 3, 4, 1, 2, 3, 4}));
  expect_positions(full, 0, 4, 3);
  EXPECT_EQ(window(full, 0), four);
  const V six{1, 2, 3, 4, 5, 6};
  expect_positions(MirrorBuffer::from_slice<1>({S(six)}, 6), 0, 6, 5);

  auto empty_ring = RingBuffer::from_slice<double, 2>({S(), S()}, 4);
  auto empty_mirror = MirrorBuffer::from_slice<2>({S(), S()}, 4);
  EXPECT_EQ(empty_ring.vals[0], V(4, 0.0));
  EXPECT_EQ(empty_mirror.vals[1], V(8, 0.0));
  // With no values, prev_idx is still a slot inside the storage: the one before index 0, which
  // wraps to capacity - 1 = 3.
  expect_positions(empty_ring, 0, 0, 3);
  expect_positions(empty_mirror, 0, 0, 3);
  EXPECT_TRUE(window(empty_mirror, 0).empty());

  // Views longer than the capacity leave their newest values, as pushing
  // them would, and the layout stays intact.
  auto longer_ring = RingBuffer::from_slice<double, 1>({S(six)}, 4);
  // The newest four are laid out oldest first from slot 0. Six single pushes would leave 5, 6, 3,
  // 4 with index 2 instead: the same ordered copy, but other slots and positions.
  EXPECT_EQ(longer_ring.vals[0], (V{3, 4, 5, 6}));
  expect_positions(longer_ring, 0, 4, 3);
  EXPECT_EQ(RingBuffer::to_ordered_vec(longer_ring)[0], (V{3, 4, 5, 6}));
  auto longer = MirrorBuffer::from_slice<1>({S(six)}, 4);
  EXPECT_EQ(longer.vals[0], (V{3, 4, 5, 6, 3, 4, 5, 6}));
  expect_positions(longer, 0, 4, 3);
}

TEST(MultiBufferLayouts, PushAndWrap) {
  const V four{1, 2, 3, 4};
  auto m = MirrorBuffer::from_slice<2>({S(four), S(four)}, 4);
  // The buffer is full with index 0, so 5 replaces the oldest value in slot 0 and in its copy,
  // slot 4. index moves to 1, and the run of four from there, slots 1 to 4, reads 2, 3, 4, 5
  // without wrapping.
  m.push_mirrored(std::array<double, 2>{5, 5});
  EXPECT_EQ(m.vals[0][0], 5.0);
  EXPECT_EQ(m.vals[0][4], 5.0);
  expect_positions(m, 1, 4, 0);
  EXPECT_EQ(window(m, 0), (V{2, 3, 4, 5}));
  // Pushing a lane vector writes lane j into lane j's storage.
  Lanes<2> x;
  x.set(0, 6);
  x.set(1, 7);
  m.push_mirrored(x);
  EXPECT_EQ(window(m, 0), (V{3, 4, 5, 6}));
  EXPECT_EQ(window(m, 1), (V{3, 4, 5, 7}));

  auto r = MultiBuffer<double, 2>::new_ring(3);
  // Three pushes fill the ring and bring index back to 0, so the fourth overwrites slot 0 while
  // count stays 3. Lane 1 gets the negated values, which would expose swapped lanes.
  for (double v : {1.0, 2.0, 3.0}) r.push({v, -v});
  expect_positions(r, 0, 3, 2);
  r.push({4, -4});
  expect_positions(r, 1, 3, 0);
  EXPECT_EQ(r.vals[0], (V{4, 2, 3}));
  EXPECT_EQ(r.vals[1], (V{-4, -2, -3}));
}

TEST(MultiBufferLayouts, OrderedCopies) {
  MultiBuffer<double, 2> full;
  // The fields are set by hand to a full window whose oldest value is at index 2, so an ordered
  // copy has to read slots 2, 3, 0, 1. prev_idx 1 is the slot before index, as pushes would leave
  // it.
  full.vals = {V{10, 11, 12, 13}, V{20, 21, 22, 23}};
  full.capacity = 4;
  full.count = 4;
  full.index = 2;
  full.prev_idx = 1;
  const auto o = RingBuffer::to_ordered_vec(full);
  EXPECT_EQ(o[0], (V{12, 13, 10, 11}));
  EXPECT_EQ(o[1], (V{22, 23, 20, 21}));
  // The newest three start at slot (2 + 4 - 3) % 4 = 3 and wrap to slots 0 and 1, giving 23, 20,
  // 21.
  EXPECT_EQ(RingBuffer::to_ordered_by_period(full, 3)[1], (V{23, 20, 21}));
  EXPECT_EQ(RingBuffer::to_ordered_by_period(full, 0)[0], V{});

  const auto empty = RingBuffer::to_ordered_vec(MultiBuffer<double, 2>::new_ring(3));
  EXPECT_TRUE(empty[0].empty() && empty[1].empty());

  auto part = MultiBuffer<double, 3>::new_ring(6);
  // Four pushes into capacity 6 leave two zero slots. A period of 10 is cut to the count of 4, so
  // those zeros stay out of the copy, and a period of 2 takes the last two values, not the last
  // two slots.
  for (double v : {1.0, 2.0, 3.0, 4.0}) part.push({v, 10 * v, 100 * v});
  const auto p = RingBuffer::to_ordered_by_period(part, 10);
  EXPECT_EQ(p[0], (V{1, 2, 3, 4}));
  EXPECT_EQ(p[2], (V{100, 200, 300, 400}));
  EXPECT_EQ(RingBuffer::to_ordered_by_period(part, 2)[1], (V{30, 40}));
  EXPECT_EQ(RingBuffer::to_ordered_vec(part)[1], (V{10, 20, 30, 40}));
}

TEST(MultiBufferLanes, PackAndSplitRoundTrip) {
  // Two full capacity-3 buffers, lanes oldest first (1, 2, 3), (4, 5, 6) and
  // (7, 8, 9), (10, 11, 12); the first is stored rotated.
  MultiBuffer<double, 2> b0, b1;
  b0.vals = {V{3, 1, 2}, V{6, 4, 5}};
  b0.capacity = 3;
  b0.count = 3;
  b0.index = 1;
  b0.prev_idx = 0;
  b1.vals = {V{7, 8, 9}, V{10, 11, 12}};
  b1.capacity = 3;
  b1.count = 3;
  b1.index = 0;
  b1.prev_idx = 2;
  const std::array<const MultiBuffer<double, 2>*, 2> refs{&b0, &b1};
  // Packing puts each buffer in time order, so slot 0 holds the oldest value of both, although b0
  // keeps its oldest in slot 1. That is why the packed index is 0 and prev_idx 2, not b0's 1 and
  // 0.
  auto packed = SimdRingBuffer::from_f64_buffers<2>(refs);
  EXPECT_EQ(packed.index, 0u);
  EXPECT_EQ(packed.count, 3u);
  EXPECT_EQ(packed.prev_idx, 2u);
  // The subscripts are the lane of the source buffer, the slot, then which source buffer.
  // vals[1][2][1] is therefore the newest value in lane 1 of b1, 12.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(packed.vals[0][i][0], 1.0 + i);
    EXPECT_EQ(packed.vals[0][i][1], 7.0 + i);
    EXPECT_EQ(packed.vals[1][i][0], 4.0 + i);
    EXPECT_EQ(packed.vals[1][i][1], 10.0 + i);
  }
  // Splitting brings the source buffer back to the front of the subscripts but does not restore
  // b0's rotation: its lane 0 returns as 1, 2, 3, not as 3, 1, 2.
  auto back = ring_buffer::multi_buffer::simd_buffer::to_f64_buffers<2>(packed);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].vals[0], (V{1, 2, 3}));
  EXPECT_EQ(back[1].vals[1], (V{10, 11, 12}));
  EXPECT_EQ(back[1].index, 0u);

  // After pushes into the packed buffer, each asset's window in time order.
  Lanes<2> s0, s1;
  s0.set(0, 100);
  s0.set(1, 200);
  s1.set(0, -100);
  s1.set(1, -200);
  // Each argument is one lane with a number per asset. The push replaces slot 0, so lane 1 of
  // asset 1 is stored as -200, 11, 12 and reads 11, 12, -200 in time order.
  packed.push({s0, s1});
  back = ring_buffer::multi_buffer::simd_buffer::to_f64_buffers<2>(packed);
  EXPECT_EQ(RingBuffer::to_ordered_vec(back[0])[0], (V{2, 3, 100}));
  EXPECT_EQ(RingBuffer::to_ordered_vec(back[1])[1], (V{11, 12, -200}));

  // The 16-lane form packs by value as well.
  std::vector<MultiBuffer<double, 2>> many(16);
  for (std::size_t j = 0; j < 16; ++j) {
    // Two pushes fill capacity 2 exactly, so slot order is already time order and packing rotates
    // nothing. The slot-by-slot comparison with the originals at the end depends on this.
    many[j] = MultiBuffer<double, 2>::new_ring(2);
    // j is converted to double before it is negated; negating the unsigned j itself would wrap to
    // a huge number.
    many[j].push({double(j), -double(j)});
    many[j].push({double(j) + 0.5, -double(j) - 0.5});
  }
  auto p16 = SimdRingBuffer::from_f64_buffers<16>(std::span<const MultiBuffer<double, 2>>(many));
  EXPECT_EQ(p16.vals[1][1][13], -13.5);
  const auto split = ring_buffer::multi_buffer::simd_buffer::to_f64_buffers<16>(p16);
  for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(split[j].vals, many[j].vals);
}

TEST(MultiBufferLanes, MirrorToSingleBuffers) {
  const V a{1, 2, 3}, b{4, 5, 6};
  auto m = MirrorBuffer::from_slice<2>({S(a), S(b)}, 3);
  m.push_mirrored(std::array<double, 2>{7, 8});
  const auto singles = MirrorBuffer::to_single_buffers(m);
  ASSERT_EQ(singles.size(), 2u);
  // The push landed on slot 0 and its copy in slot 3. Each single buffer takes over both halves
  // and the positions of its lane, so it remains a mirror buffer.
  EXPECT_EQ(singles[1].vals, (V{8, 5, 6, 8, 5, 6}));
  EXPECT_EQ(singles[1].index, 1u);
  EXPECT_EQ(singles[1].prev_idx, 0u);
  EXPECT_TRUE(singles[0].is_valid_mirror());
  EXPECT_EQ(singles[0].to_ordered_vec(), (V{2, 3, 7}));
}

TEST(UnsyncBufferLanes, GatherAndSplitKeepEachLane) {
  auto ring = Buffer<double>::new_ring(3);
  // Four pushes into capacity 3 leave 4, 2, 3 with index 1, while the mirror lane holds two values
  // of five. The lanes thus differ in capacity, layout and fill, so each needs positions of its
  // own.
  for (double v : {1.0, 2.0, 3.0, 4.0}) ring.push(v);
  auto mirror = Buffer<double>::new_mirror(5);
  for (double v : {9.0, 8.0}) mirror.push_mirrored(v);
  const std::array<const Buffer<double>*, 2> refs{&ring, &mirror};
  auto u = ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<2>::from_buffers(refs);
  EXPECT_EQ(u.capacity[0], 3u);
  EXPECT_EQ(u.capacity[1], 5u);
  const auto back = u.to_f64_buffers();
  for (std::size_t i = 0; i < 2; ++i) {
    const Buffer<double>& want = i == 0 ? ring : mirror;
    EXPECT_EQ(back[i].vals, want.vals);
    EXPECT_EQ(back[i].index, want.index);
    EXPECT_EQ(back[i].capacity, want.capacity);
    EXPECT_EQ(back[i].count, want.count);
    EXPECT_EQ(back[i].prev_idx, want.prev_idx);
  }
  // Pushes move each lane by its own capacity; count stays.
  u.push(0, 5);
  u.push_mirrored(1, 7);
  // Lane 0 wrote 5 at index 1, over its oldest value 2. Its slots are now 4, 5, 3, which read 3,
  // 4, 5 from index 2.
  EXPECT_EQ(u.index[0], 2u);
  EXPECT_EQ(u.prev_idx[0], 1u);
  EXPECT_EQ(u.to_f64_buffers()[0].to_ordered_vec(), (V{3, 4, 5}));
  // Lane 1 had index 2, so its value goes to slot 2 and to slot 2 + 5 = 7, using its own capacity
  // and not lane 0's.
  EXPECT_EQ(u.vals[1][2], 7.0);
  EXPECT_EQ(u.vals[1][7], 7.0);
  EXPECT_EQ(u.count[1], 2u);

  auto one = ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<1>::from_buffers(std::vector<Buffer<double>>{mirror});
  EXPECT_EQ(one.to_f64_buffers()[0].vals, mirror.vals);
}

// ---------------------------------------------------------------------------
// Saved form of the two-lane buffer

TEST(MultiBufferJson, WritesSlotsAndPositions) {
  auto b = MultiBuffer<double, 2>::new_ring(2);
  b.push({1.5, 0.5});
  b.push({2.5, 0.25});
  b.push({3.5, 0.75});
  const std::string text = json::to_json(b);
  EXPECT_EQ(text, R"({"vals":[[3.5,2.5],[0.75,0.25]],"index":1,"capacity":2,"count":2,"prev_idx":0})");
  const auto back = json::from_json<MultiBuffer<double, 2>>(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->vals, b.vals);
  EXPECT_EQ(back->index, 1u);
  EXPECT_EQ(back->prev_idx, 0u);

  // Unknown keys are skipped; members may come in any order; the array form is accepted.
  const auto other = json::from_json<MultiBuffer<double, 2>>(
      R"({"note":[1,{"a":null}],"prev_idx":0,"count":2,"capacity":2,"index":1,"vals":[[3.5,2.5],[0.75,0.25]]})");
  ASSERT_TRUE(other.has_value()) << other.error().message;
  EXPECT_EQ(other->vals, b.vals);
  const auto arr = json::from_json<MultiBuffer<double, 2>>(R"([[[1.0,2.0],[3.0,4.0]],0,2,2,1])");
  ASSERT_TRUE(arr.has_value()) << arr.error().message;
  EXPECT_EQ(arr->vals[1], (V{3, 4}));
}

TEST(MultiBufferJson, ReaderMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The columns show when a rule is applied: a repeated key is refused right after its second
  // name, column 39, but a wrong number of lanes only at the closing brace, column 74. Where both
  // capacity and prev_idx are absent, the message names capacity.
  const std::vector<Case> cases = {
      {R"({"vals":[[1.0],[2.0],[3.0]],"index":0,"capacity":1,"count":1,"prev_idx":0})",
       "Expected 2 buffers, got 3 at line 1 column 74"},
      {R"({"vals":[[1.0]],"index":0,"capacity":1,"count":1,"prev_idx":0})", "Expected 2 buffers, got 1 at line 1 column 62"},
      {R"({"vals":[[1.0],[2.0]],"index":0,"index":0})", "duplicate field `index` at line 1 column 39"},
      {R"({"vals":[[1.0],[2.0]],"index":0,"count":1})", "missing field `capacity` at line 1 column 42"},
      {R"([[[1.0],[2.0]],0,1,1])", "invalid length 4, expected struct MultiBufferSerde with 5 elements at line 1 column 21"},
      {R"([[[1.0],[2.0]],0,1,1,0,9])", "trailing characters at line 1 column 24"},
      {R"("buffer")", "invalid type: string \"buffer\", expected struct MultiBufferSerde at line 1 column 8"},
      {R"({"vals":[[1.0],[true]],"index":0,"capacity":1,"count":1,"prev_idx":0})",
       "invalid type: boolean `true`, expected f64 at line 1 column 20"},
  };
  for (const Case& c : cases) {
    const auto r = json::from_json<MultiBuffer<double, 2>>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

// A saved buffer is outside input: positions that would index past the
// lanes' storage are refused when read.
TEST(MultiBufferJson, RejectsBrokenInvariants) {
  struct Case {
    const char* text;
    const char* message;
  };
  // With capacity 0, index 0 is not below it either, yet the message is about the capacity, so
  // that check comes first. In the last case 2 and 4 slots would each be allowed alone; they are
  // refused because the lanes must share one layout.
  const std::vector<Case> cases = {
      {R"({"vals":[[1.0,2.0],[3.0,4.0]],"index":2,"capacity":2,"count":2,"prev_idx":1})",
       "multi buffer index 2 is not below its capacity 2"},
      {R"({"vals":[[1.0,2.0],[3.0,4.0]],"index":0,"capacity":2,"count":2,"prev_idx":7})",
       "multi buffer prev_idx 7 is not below its capacity 2"},
      {R"({"vals":[[1.0,2.0],[3.0,4.0]],"index":0,"capacity":2,"count":3,"prev_idx":1})",
       "multi buffer count 3 exceeds its capacity 2"},
      {R"({"vals":[[],[]],"index":0,"capacity":0,"count":0,"prev_idx":0})", "multi buffer capacity must be at least 1"},
      {R"({"vals":[[1.0,2.0,3.0],[3.0,4.0,5.0]],"index":0,"capacity":2,"count":2,"prev_idx":1})",
       "multi buffer lanes hold 3, 3 slots, expected each to hold its capacity 2 or each twice it"},
      {R"({"vals":[[1.0,2.0],[3.0,4.0,3.0,4.0]],"index":0,"capacity":2,"count":2,"prev_idx":1})",
       "multi buffer lanes hold 2, 4 slots, expected each to hold its capacity 2 or each twice it"},
  };
  for (const Case& c : cases) {
    const auto r = json::from_json<MultiBuffer<double, 2>>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // rfind with start 0 can match only at the beginning, so this compares a prefix and leaves out
    // the position that follows it.
    EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << r.error().message;
  }
  // Either layout is accepted; the owner insists on its own.
  const auto mirror = json::from_json<MultiBuffer<double, 2>>(
      R"({"vals":[[1.0,2.0,1.0,2.0],[3.0,4.0,3.0,4.0]],"index":0,"capacity":2,"count":2,"prev_idx":1})");
  ASSERT_TRUE(mirror.has_value());
  EXPECT_TRUE(mirror->is_valid_mirror());
  EXPECT_FALSE(mirror->is_valid_ring());
}

}  // namespace test_ring_multi
