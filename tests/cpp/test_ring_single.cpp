/*
 * Checks the single-lane Buffer in its two layouts: a ring with one slot per value, and a mirror
 * that stores each value twice so that a full window is one unbroken run. Pushes write at index
 * and move the positions on, and the ordered copies start from those positions and from count to
 * give values oldest first. Further tests pack several buffers into one buffer of lanes and split
 * it again, comparing ordered copies where packing has changed the slots. The last group covers
 * the JSON form, including the checks made when a buffer is read alone or inside an owner.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/buffer.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "ring_buffer/single_buffer/ring_buffer.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_ring_single {

using namespace orvik::ring_buffer::single_buffer;
using generic_buffer::Buffer;
using orvik::numeric::Lanes;
using V = std::vector<double>;

namespace {

// Builds a ring by real pushes, so index, count and prev_idx are what push leaves. More values
// than cap are allowed and give a rotated window.
Buffer<double> ring_after(std::uint64_t cap, std::initializer_list<double> xs) {
  auto b = Buffer<double>::new_ring(cap);
  for (double x : xs) b.push(x);
  return b;
}

Buffer<double> mirror_after(std::uint64_t cap, std::initializer_list<double> xs) {
  auto b = Buffer<double>::new_mirror(cap);
  for (double x : xs) b.push_mirrored(x);
  return b;
}

}  // namespace

TEST(Buffer, FreshBufferIsEmptyZeros) {
  auto b = Buffer<double>::new_ring(3);
  EXPECT_EQ(b.vals, V(3, 0.0));
  EXPECT_EQ(b.index, 0u);
  EXPECT_EQ(b.count, 0u);
  // No value has been written yet, so prev_idx 0 points at no real entry here; count 0 is what
  // says so.
  EXPECT_EQ(b.prev_idx, 0u);
  EXPECT_TRUE(b.to_ordered_vec().empty());
  EXPECT_TRUE(b.to_ordered_by_period(2).empty());
  EXPECT_EQ(Buffer<double>::new_mirror(3).vals, V(6, 0.0));
}

TEST(Buffer, RingFillingAndWrapped) {
  auto b = ring_after(3, {1, 2});
  EXPECT_EQ(b.vals, (V{1, 2, 0}));
  EXPECT_EQ(b.index, 2u);
  EXPECT_EQ(b.count, 2u);
  EXPECT_EQ(b.prev_idx, 1u);
  EXPECT_EQ(b.to_ordered_vec(), (V{1, 2}));
  // A period above the count is cut to the two values held, so the unused zero slot is not
  // returned.
  EXPECT_EQ(b.to_ordered_by_period(5), (V{1, 2}));
  EXPECT_EQ(b.to_ordered_by_period(1), (V{2}));

  b.push(3);
  b.push(4);
  EXPECT_EQ(b.vals, (V{4, 2, 3}));
  EXPECT_EQ(b.index, 1u);
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(b.prev_idx, 0u);
  // The free functions must agree with the members. For a period of 2 the start is slot (1 + 3 -
  // 2) % 3 = 2, so slots 2 and 0 give 3, 4.
  EXPECT_EQ(ring_buffer::to_ordered_vec(b), (V{2, 3, 4}));
  EXPECT_EQ(ring_buffer::to_ordered_by_period(b, 2), (V{3, 4}));
  EXPECT_TRUE(b.to_ordered_by_period(0).empty());
}

TEST(Buffer, OrderedByPeriodAgreesWithTailOfOrderedCopy) {
  // Every rotation of a full window, every n: the newest n of the ordered copy.
  for (int pushes = 4; pushes <= 9; ++pushes) {
    auto b = Buffer<double>::new_ring(4);
    for (int i = 1; i <= pushes; ++i) b.push(i);
    const V all = b.to_ordered_vec();
    for (std::uint64_t n = 0; n <= 5; ++n) {
      // n runs one past the capacity of 4. Cutting it to the size keeps all.end() - m from going
      // before the beginning.
      const std::size_t m = n < all.size() ? n : all.size();
      EXPECT_EQ(b.to_ordered_by_period(n), V(all.end() - m, all.end())) << pushes << " pushes, n " << n;
    }
  }
}

TEST(Buffer, CapacityOneKeepsTheNewest) {
  auto b = ring_after(1, {5, 6, 7});
  EXPECT_EQ(b.vals, (V{7}));
  EXPECT_EQ(b.index, 0u);
  EXPECT_EQ(b.prev_idx, 0u);
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(b.to_ordered_vec(), (V{7}));
}

// Loops that write the slots themselves set the positions afterwards; they
// must be where the same number of pushes would have left them.
TEST(Buffer, PositionsSetAfterALoopMatchPushes) {
  // before runs from cap to 2 * cap - 1, so the window is full and starts once at each possible
  // index. pushes goes past two whole turns, which covers counts larger than the capacity.
  for (std::uint64_t cap : {1u, 3u, 5u}) {
    for (std::uint64_t before = cap; before < 2 * cap; ++before) {
      for (std::uint64_t pushes = 1; pushes <= 2 * cap + 1; ++pushes) {
        auto pushed = Buffer<double>::new_ring(cap);
        for (std::uint64_t k = 0; k < before; ++k) pushed.push(0.0);
        // The copy is taken before the second loop, so both buffers start from the same positions.
        auto moved = pushed;
        for (std::uint64_t k = 0; k < pushes; ++k) pushed.push(1.0);
        // Moves the positions without writing a slot. With cap 3, before 4 and 5 pushes, index
        // goes from 1 to (1 + 5) % 3 = 0 and prev_idx to 2.
        moved.move_on(pushes);
        EXPECT_EQ(moved.index, pushed.index) << cap << " " << before << " " << pushes;
        EXPECT_EQ(moved.prev_idx, pushed.prev_idx) << cap << " " << before << " " << pushes;
        auto resumed = Buffer<double>::new_ring(cap);
        // Only index is given; prev_idx must follow from it as the slot before, which for index 0
        // wraps to cap - 1.
        resumed.resume_at(pushed.index);
        EXPECT_EQ(resumed.prev_idx, pushed.prev_idx);
      }
    }
  }
}

TEST(Buffer, MirrorKeepsTheWindowContiguous) {
  auto b = mirror_after(3, {1, 2});
  EXPECT_EQ(b.vals, (V{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(b.to_ordered_vec(), (V{1, 2}));
  // After 4 is pushed the storage is 4, 2, 3, 4, 2, 3 with index 1, and slots 1 to 3 read 2, 3, 4.
  // The second half supplies the values that a ring would have to wrap for.
  for (double x : {3.0, 4.0, 5.0}) {
    b.push_mirrored(x);
    // The full window is the run starting at index.
    EXPECT_EQ(V(b.vals.begin() + b.index, b.vals.begin() + b.index + 3), b.to_ordered_vec());
  }
  EXPECT_EQ(b.vals, (V{4, 5, 3, 4, 5, 3}));
  EXPECT_EQ(b.index, 2u);
  EXPECT_EQ(b.prev_idx, 1u);
  EXPECT_EQ(b.to_ordered_vec(), (V{3, 4, 5}));
  EXPECT_EQ(b.to_ordered_by_period(2), (V{4, 5}));
}

TEST(Buffer, LayoutChecks) {
  struct Case {
    Buffer<double> b;
    bool ring, mirror;
  };
  // The braces fill vals, index, capacity, count and prev_idx in that order. Each hand-built case
  // breaks a rule that both layouts share, or has a length that fits neither: 4 slots are not 3
  // and not 6.
  const Case cases[] = {
      {ring_after(3, {1, 2, 3, 4}), true, false},
      {mirror_after(3, {1, 2, 3, 4}), false, true},
      {Buffer<double>{V(3), 3, 3, 0, 0}, false, false},  // index at capacity
      {Buffer<double>{V(3), 0, 3, 0, 3}, false, false},  // prev_idx at capacity
      {Buffer<double>{V(3), 0, 3, 4, 0}, false, false},  // count above capacity
      {Buffer<double>{V(), 0, 0, 0, 0}, false, false},   // capacity 0
      {Buffer<double>{V(4), 0, 3, 0, 0}, false, false},  // neither length
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.b.is_valid_ring(), c.ring);
    EXPECT_EQ(c.b.is_valid_mirror(), c.mirror);
    // validate accepts either layout, so it must object exactly when both layout checks fail.
    EXPECT_EQ(c.b.validate().has_value(), !c.ring && !c.mirror);
  }
}

TEST(BufferLanes, PackTwoFullWindows) {
  // Windows 2,3,4 (slots [4,2,3], index 1) and 7,8,9 (slots [7,8,9], index 0).
  const std::vector<Buffer<double>> lanes{ring_after(3, {1, 2, 3, 4}), ring_after(3, {7, 8, 9})};
  // Lane 0 is stored as 4, 2, 3, but packing reads each lane from its own oldest value, so equal
  // slots hold equal ages. The result starts at index 0 whatever the lanes' own positions were.
  auto p = simd_buffer::from_f64_buffers<2>(lanes);
  ASSERT_EQ(p.vals.size(), 3u);
  const double want[3][2] = {{2, 7}, {3, 8}, {4, 9}};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(p.vals[s][0], want[s][0]);
    EXPECT_EQ(p.vals[s][1], want[s][1]);
  }
  EXPECT_EQ(p.index, 0u);
  EXPECT_EQ(p.capacity, 3u);
  EXPECT_EQ(p.count, 3u);
  EXPECT_EQ(p.prev_idx, 2u);
}

TEST(BufferLanes, SplitKeepsSlotOrderAndPositions) {
  auto p = Buffer<Lanes<4>>::new_ring(3);
  // Lane j receives i + 10 * j, so a value tells both its push and its lane. The temporary vector
  // behind data() lives until the end of the full expression, which is long enough for load to
  // read it.
  for (int i = 0; i < 5; ++i) p.push(Lanes<4>::splat(i) + Lanes<4>::load(V{0, 10, 20, 30}.data()));
  ASSERT_EQ(p.index, 2u);
  auto lanes = simd_buffer::to_f64_buffers(p);
  ASSERT_EQ(lanes.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    // Five pushes into capacity 3 leave pushes 3, 4, 2 in the slots. Splitting keeps that rotation
    // and copies the positions, whereas packing starts afresh at index 0.
    EXPECT_EQ(lanes[j].vals, (V{3.0 + 10 * j, 4.0 + 10 * j, 2.0 + 10 * j}));
    EXPECT_EQ(lanes[j].index, 2u);
    EXPECT_EQ(lanes[j].capacity, 3u);
    EXPECT_EQ(lanes[j].count, 3u);
    EXPECT_EQ(lanes[j].prev_idx, 1u);
  }
}

namespace {

// Packs K full windows, splits them, then pushes once more on both sides to show that the packed
// buffer continues as the separate ones do.
template <std::size_t K>
void round_trip() {
  // Full windows, each lane rotated differently.
  std::vector<Buffer<double>> lanes;
  for (std::size_t k = 0; k < K; ++k) {
    auto b = Buffer<double>::new_ring(5);
    // Lane k gets 5 + k pushes, so its index ends at k % 5 and its values start from 100 * k. Lane
    // 2 keeps 202 to 206 with index 2.
    for (std::size_t i = 0; i < 5 + k; ++i) b.push(100.0 * k + i);
    lanes.push_back(b);
  }
  // Lane states hold their buffers apart: gather by pointer.
  std::array<const Buffer<double>*, K> refs{};
  // The pointers are taken only after the vector has stopped growing, since push_back may move its
  // elements.
  for (std::size_t k = 0; k < K; ++k) refs[k] = &lanes[k];
  auto packed = simd_buffer::SimdRingBuffer::from_f64_buffers<K>(refs);
  auto back = simd_buffer::to_f64_buffers(packed);
  ASSERT_EQ(back.size(), K);
  for (std::size_t k = 0; k < K; ++k) {
    // Ordered copies are compared, not vals: packing has moved each window to start at slot 0, so
    // the slots of a rotated lane differ.
    EXPECT_EQ(back[k].to_ordered_vec(), lanes[k].to_ordered_vec()) << "K " << K << " lane " << k;
    EXPECT_EQ(back[k].index, 0u);
    EXPECT_EQ(back[k].count, 5u);
    EXPECT_EQ(back[k].prev_idx, 4u);
    EXPECT_TRUE(back[k].is_valid_ring());
  }
  // Pushing into the packed window continues every lane as its own buffer would.
  Lanes<K> next = Lanes<K>::zero();
  for (std::size_t k = 0; k < K; ++k) {
    next.set(k, -1.0 - k);
    lanes[k].push(-1.0 - k);
  }
  // The packed buffer overwrites slot 0, while each separate buffer overwrites its own oldest
  // slot. The slots differ but the windows in time order must still match.
  packed.push(next);
  auto after = simd_buffer::to_f64_buffers(packed);
  for (std::size_t k = 0; k < K; ++k) EXPECT_EQ(after[k].to_ordered_vec(), lanes[k].to_ordered_vec());
}

}  // namespace

TEST(BufferLanes, RoundTripEveryLaneCount) {
  round_trip<1>();
  round_trip<2>();
  round_trip<4>();
  round_trip<8>();
  round_trip<16>();
}

TEST(BufferLanes, ShortWindowsStayInRange) {
  // Not a caller's case, but the result must be a usable buffer that reads
  // only what each lane holds.
  const std::vector<Buffer<double>> lanes{ring_after(4, {1, 2}), ring_after(4, {5})};
  auto p = simd_buffer::from_f64_buffers<2>(lanes);
  EXPECT_TRUE(p.is_valid_ring());
  // Count 2 and index 2 are those of lane 0. Lane 1 holds one value, so its 5 is in slot 0 and its
  // slot 1 reads zero.
  EXPECT_EQ(p.count, 2u);
  EXPECT_EQ(p.index, 2u);
  EXPECT_EQ(p.prev_idx, 1u);
  EXPECT_EQ(p.vals[0][1], 5.0);
  EXPECT_EQ(p.vals[1][1], 0.0);
}

// ---------------------------------------------------------------------------
// Saved form
// ---------------------------------------------------------------------------

namespace {

using orvik::json::from_json;
using orvik::json::to_json;

// T is named by the caller because the same check serves scalar buffers, lane buffers and an owner
// struct. The marker text makes an unexpected success appear as a mismatch.
template <class T>
std::string read_error(std::string_view text) {
  auto r = from_json<T>(text);
  return r ? std::string("<accepted>") : r.error().message;
}

}  // namespace

TEST(BufferJson, WrittenInSlotOrder) {
  EXPECT_EQ(to_json(ring_after(3, {1, 2, 3, 4})),
            R"({"vals":[4.0,2.0,3.0],"index":1,"capacity":3,"count":3,"prev_idx":0})");
  EXPECT_EQ(to_json(Buffer<double>::new_ring(3)), R"({"vals":[0.0,0.0,0.0],"index":0,"capacity":3,"count":0,"prev_idx":0})");
  // The mirror layout is written with both halves.
  EXPECT_EQ(to_json(mirror_after(2, {1.5})), R"({"vals":[1.5,0.0,1.5,0.0],"index":1,"capacity":2,"count":1,"prev_idx":0})");
}

TEST(BufferJson, RoundTripBothElementKinds) {
  // Covers a rotated ring, a full mirror and a partly filled ring, so both storage lengths and a
  // count below the capacity go through the text.
  for (const auto& b : {ring_after(3, {1, 2, 3, 4}), mirror_after(3, {-0.5, 1e300, 7}), ring_after(4, {1})}) {
    auto back = from_json<Buffer<double>>(to_json(b));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->vals, b.vals);
    EXPECT_EQ(back->index, b.index);
    EXPECT_EQ(back->capacity, b.capacity);
    EXPECT_EQ(back->count, b.count);
    EXPECT_EQ(back->prev_idx, b.prev_idx);
  }

  auto p = Buffer<Lanes<2>>::new_ring(2);
  auto lp = [](double a, double b) { auto l = Lanes<2>::zero(); l.set(0, a); l.set(1, b); return l; };
  p.push(lp(1, 2));
  p.push(lp(3, 4));
  p.push(lp(5.5, -6));
  const std::string text = to_json(p);
  EXPECT_EQ(text, R"({"vals":[[5.5,-6.0],[3.0,4.0]],"index":1,"capacity":2,"count":2,"prev_idx":0})");
  auto back = from_json<Buffer<Lanes<2>>>(text);
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_EQ(back->vals.size(), 2u);
  EXPECT_EQ(back->vals[0][0], 5.5);
  EXPECT_EQ(back->vals[0][1], -6.0);
  EXPECT_EQ(back->vals[1][1], 4.0);
  // Writing the reread buffer again must give the same text, which covers the positions that are
  // not compared one by one above.
  EXPECT_EQ(to_json(*back), text);
}

TEST(BufferJson, ReaderRules) {
  // Members in any order, unknown keys skipped whatever their value, and a
  // repeated key replaces the earlier value.
  auto b = from_json<Buffer<double>>(
      R"({"count":1,"extra":[1,{"a":null}],"prev_idx":0,"capacity":2,"index":1,"vals":[7,0],"count":2, "index" : 0})");
  ASSERT_TRUE(b) << b.error().message;
  // The text gives count as 1 and then 2, and index as 1 and then 0; the later value wins in both.
  EXPECT_EQ(b->count, 2u);
  EXPECT_EQ(b->index, 0u);
  EXPECT_EQ(b->vals, (V{7, 0}));

  struct Case {
    const char* text;
    const char* message;
  };
  // A wrong token is reported at its own end, for example -1 at column 47, while a missing field
  // is known only at the closing brace, column 37.
  const Case cases[] = {
      {R"([[1.0],0,1,0,0])", "invalid type: sequence, expected a Buffer struct at line 1 column 0"},
      {R"(null)", "invalid type: null, expected a Buffer struct at line 1 column 4"},
      {R"({"vals":[1.0],"index":0,"prev_idx":0})", "missing field `capacity` at line 1 column 37"},
      {R"({"vals":[1.0],"index":0,"capacity":1,"count":-1,"prev_idx":0})",
       "invalid value: integer `-1`, expected u64 at line 1 column 47"},
      {R"({"vals":[true],"index":0,"capacity":1,"count":0,"prev_idx":0})",
       "invalid type: boolean `true`, expected f64 at line 1 column 13"},
      // A value reads back NaN from null and an infinity from 1e999; a count
      // or a position has no such form.
      {R"({"vals":[1.0],"index":0,"capacity":1,"count":null,"prev_idx":0})",
       "invalid type: null, expected u64 at line 1 column 49"},
      {R"({"vals":[1.0],"index":1e999,"capacity":1,"count":0,"prev_idx":0})",
       "number out of range at line 1 column 27"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Buffer<double>>(c.text), c.message) << c.text;

  // Lane pairs are arrays of exactly two numbers.
  EXPECT_EQ(read_error<Buffer<Lanes<2>>>(R"({"vals":[[1.0]],"index":0,"capacity":1,"count":0,"prev_idx":0})"),
            "invalid length 1, expected an array of length 2 at line 1 column 14");
  EXPECT_EQ(read_error<Buffer<Lanes<2>>>(R"({"vals":[[1.0,2.0,3.0]],"index":0,"capacity":1,"count":0,"prev_idx":0})"),
            "trailing characters at line 1 column 19");
}

TEST(BufferJson, BrokenPositionsAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  };
  // In the capacity 0 case index and prev_idx are not below the capacity either, yet the capacity
  // is named, so it is checked first. Lengths 2 and 5 lie on either side of 3 and are not 6.
  const Case cases[] = {
      {R"({"vals":[1,2,3],"index":3,"capacity":3,"count":3,"prev_idx":2})",
       "buffer index 3 is not below its capacity 3"},
      {R"({"vals":[1,2,3],"index":0,"capacity":3,"count":3,"prev_idx":7})",
       "buffer prev_idx 7 is not below its capacity 3"},
      {R"({"vals":[1,2,3],"index":0,"capacity":3,"count":4,"prev_idx":2})",
       "buffer count 4 exceeds its capacity 3"},
      {R"({"vals":[],"index":0,"capacity":0,"count":0,"prev_idx":0})", "buffer capacity must be at least 1"},
      {R"({"vals":[1,2],"index":0,"capacity":3,"count":2,"prev_idx":1})",
       "buffer vals holds 2 slots, expected its capacity 3 or twice it"},
      {R"({"vals":[1,2,3,4,5],"index":0,"capacity":3,"count":2,"prev_idx":1})",
       "buffer vals holds 5 slots, expected its capacity 3 or twice it"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    // The failure is placed at the closing brace, where the buffer is complete.
    EXPECT_EQ(read_error<Buffer<double>>(text), std::string(c.message) + " at line 1 column " + std::to_string(text.size()))
        << text;
  }
  // Either layout's length is accepted; the owner insists on its own.
  auto mirror = from_json<Buffer<double>>(R"({"vals":[1,2,3,1,2,3],"index":0,"capacity":3,"count":3,"prev_idx":2})");
  ASSERT_TRUE(mirror);
  EXPECT_TRUE(mirror->is_valid_mirror());
  EXPECT_FALSE(mirror->is_valid_ring());
}

namespace {

// An owner that keeps its window in the mirror layout insists on it.
struct MirrorOwner {
  Buffer<double> window;
  double sum = 0.0;
  // Names the members that are saved, in the order in which they appear in the text.
  ORVIK_JSON_RECORD(MirrorOwner, window, sum)
  std::optional<std::string> validate() const {
    // Runs once the record has been read. A returned message becomes the read error, and nullopt
    // accepts the record.
    if (!window.is_valid_mirror()) return std::string("window is not in the mirror layout");
    return std::nullopt;
  }
};

}  // namespace

// The two refusals differ in place: the owner's rule is applied at the owner's closing brace,
// column 79, the buffer's own at the inner brace, column 70. In the second text the window also
// has ring length, but the buffer's error comes first and ends the read.
TEST(BufferJson, InsideAnOwnerState) {
  MirrorOwner o{mirror_after(2, {1, 2, 3}), 5.0};
  const std::string text = to_json(o);
  EXPECT_EQ(text, R"({"window":{"vals":[3.0,2.0,3.0,2.0],"index":1,"capacity":2,"count":2,"prev_idx":0},"sum":5.0})");
  auto back = from_json<MirrorOwner>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->window.vals, o.window.vals);

  // A ring-length window is a valid Buffer but not this owner's.
  EXPECT_EQ(read_error<MirrorOwner>(R"({"window":{"vals":[3,2],"index":1,"capacity":2,"count":2,"prev_idx":0},"sum":5})"),
            "window is not in the mirror layout at line 1 column 79");
  // The buffer's own check fails inside the owner, at the buffer's end.
  EXPECT_EQ(read_error<MirrorOwner>(R"({"window":{"vals":[3,2],"index":2,"capacity":2,"count":2,"prev_idx":0},"sum":5})"),
            "buffer index 2 is not below its capacity 2 at line 1 column 70");
}

}  // namespace test_ring_single
