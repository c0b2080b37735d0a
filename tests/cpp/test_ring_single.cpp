#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "indicators/simd_indicators/lanes.hpp"
#include "ring_buffer/buffer.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "ring_buffer/single_buffer/ring_buffer.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"

using namespace orvik::ring_buffer::single_buffer;
using generic_buffer::Buffer;
using orvik::indicators::simd_indicators::Lanes;
using V = std::vector<double>;

namespace {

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
  EXPECT_EQ(b.to_ordered_by_period(5), (V{1, 2}));
  EXPECT_EQ(b.to_ordered_by_period(1), (V{2}));

  b.push(3);
  b.push(4);
  EXPECT_EQ(b.vals, (V{4, 2, 3}));
  EXPECT_EQ(b.index, 1u);
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(b.prev_idx, 0u);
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

TEST(Buffer, MirrorKeepsTheWindowContiguous) {
  auto b = mirror_after(3, {1, 2});
  EXPECT_EQ(b.vals, (V{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(b.to_ordered_vec(), (V{1, 2}));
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
    EXPECT_EQ(c.b.validate().has_value(), !c.ring && !c.mirror);
  }
}

TEST(BufferLanes, PackTwoFullWindows) {
  // Windows 2,3,4 (slots [4,2,3], index 1) and 7,8,9 (slots [7,8,9], index 0).
  const std::vector<Buffer<double>> lanes{ring_after(3, {1, 2, 3, 4}), ring_after(3, {7, 8, 9})};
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
  for (int i = 0; i < 5; ++i) p.push(Lanes<4>::splat(i) + Lanes<4>::load(V{0, 10, 20, 30}.data()));
  ASSERT_EQ(p.index, 2u);
  auto lanes = simd_buffer::to_f64_buffers(p);
  ASSERT_EQ(lanes.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(lanes[j].vals, (V{3.0 + 10 * j, 4.0 + 10 * j, 2.0 + 10 * j}));
    EXPECT_EQ(lanes[j].index, 2u);
    EXPECT_EQ(lanes[j].capacity, 3u);
    EXPECT_EQ(lanes[j].count, 3u);
    EXPECT_EQ(lanes[j].prev_idx, 1u);
  }
}

namespace {

template <std::size_t K>
void round_trip() {
  // Full windows, each lane rotated differently.
  std::vector<Buffer<double>> lanes;
  for (std::size_t k = 0; k < K; ++k) {
    auto b = Buffer<double>::new_ring(5);
    for (std::size_t i = 0; i < 5 + k; ++i) b.push(100.0 * k + i);
    lanes.push_back(b);
  }
  auto packed = simd_buffer::from_f64_buffers<K>(lanes);
  auto back = simd_buffer::to_f64_buffers(packed);
  ASSERT_EQ(back.size(), K);
  for (std::size_t k = 0; k < K; ++k) {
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
  EXPECT_EQ(p.count, 2u);
  EXPECT_EQ(p.index, 2u);
  EXPECT_EQ(p.prev_idx, 1u);
  EXPECT_EQ(p.vals[0][1], 5.0);
  EXPECT_EQ(p.vals[1][1], 0.0);
}
