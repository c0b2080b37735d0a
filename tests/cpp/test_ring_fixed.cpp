#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "indicators/simd_indicators/lanes.hpp"
#include "ring_buffer/fixed_single_buffer/mirror_buffer.hpp"
#include "ring_buffer/fixed_single_buffer/simd_buffer.hpp"
#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"

using namespace orvik::ring_buffer::fixed_single_buffer;
using mirror_buffer::FixedMirrorBuffer;
using orvik::indicators::simd_indicators::Lanes;
using single_buffer::FixedRingBuffer;
using V = std::vector<double>;

namespace {

template <std::size_t N>
FixedRingBuffer<double, N> ring_after(std::initializer_list<double> xs) {
  FixedRingBuffer<double, N> b;
  for (double x : xs) b.push(x);
  return b;
}

template <std::size_t N>
FixedMirrorBuffer<double, N> mirror_after(std::initializer_list<double> xs) {
  FixedMirrorBuffer<double, N> b;
  for (double x : xs) b.push(x);
  return b;
}

template <std::size_t N>
V vec(const std::array<double, N>& a) {
  return V(a.begin(), a.end());
}

}  // namespace

TEST(FixedRingBuffer, FillingAndWrapped) {
  FixedRingBuffer<double, 3> fresh;
  EXPECT_EQ(vec(fresh.vals), V(3, 0.0));
  EXPECT_TRUE(fresh.to_ordered_vec().empty());

  auto b = ring_after<3>({1, 2});
  EXPECT_EQ(vec(b.vals), (V{1, 2, 0}));
  EXPECT_EQ(b.index, 2u);
  EXPECT_EQ(b.count, 2u);
  EXPECT_EQ(b.to_ordered_vec(), (V{1, 2}));

  b.push(3);
  b.push(4);
  EXPECT_EQ(vec(b.vals), (V{4, 2, 3}));
  EXPECT_EQ(b.index, 1u);
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(b.to_ordered_vec(), (V{2, 3, 4}));
  EXPECT_EQ(b.ago(1), 4.0);  // slot 0
  EXPECT_EQ(b.ago(2), 3.0);  // slot 2
  EXPECT_EQ(b.ago(3), 2.0);  // the oldest, slot index
}

TEST(FixedRingBuffer, PackFullWindowsInTimeOrder) {
  // Two full windows of 7 at different rotations.
  FixedRingBuffer<double, 7> a, b;
  for (int i = 1; i <= 9; ++i) a.push(i);
  for (int i = 1; i <= 12; ++i) b.push(100 + i);
  ASSERT_NE(a.index, b.index);
  const std::array<FixedRingBuffer<double, 7>, 2> lanes{a, b};
  auto p = simd_buffer::from_f64_buffers<2, 7>(lanes);
  EXPECT_EQ(p.index, 0u);
  EXPECT_EQ(p.count, 7u);
  for (std::size_t j = 0; j < 7; ++j) {
    EXPECT_EQ(p.vals[j][0], 3.0 + j);
    EXPECT_EQ(p.vals[j][1], 106.0 + j);
  }
  // The packed window continues as each lane would.
  auto next = Lanes<2>::zero();
  next.set(0, -1);
  next.set(1, -2);
  p.push(next);
  a.push(-1);
  b.push(-2);
  for (std::size_t k = 1; k <= 7; ++k) {
    EXPECT_EQ(p.ago(k)[0], a.ago(k));
    EXPECT_EQ(p.ago(k)[1], b.ago(k));
  }
}

TEST(FixedRingBuffer, PackShortWindowFillsZeros) {
  const std::array<FixedRingBuffer<double, 7>, 2> lanes{ring_after<7>({1, 2, 3}), ring_after<7>({5})};
  auto p = simd_buffer::from_f64_buffers<2, 7>(lanes);
  EXPECT_EQ(p.count, 3u);
  EXPECT_EQ(p.vals[2][0], 3.0);
  EXPECT_EQ(p.vals[1][1], 0.0);
  EXPECT_EQ(p.vals[6][0], 0.0);
}

TEST(FixedMirrorBuffer, ViewIsTheWindowInTimeOrder) {
  FixedMirrorBuffer<double, 5> b;
  EXPECT_EQ(vec(b.ring), V(5, 0.0));
  EXPECT_EQ(vec(b.view), V(5, 0.0));
  b.push(1);
  b.push(2);
  EXPECT_EQ(vec(b.view), (V{1, 2, 0, 0, 0}));  // slots past count keep their zeros
  EXPECT_EQ(b.count, 2u);
  for (double x : {3.0, 4.0, 5.0}) b.push(x);
  EXPECT_EQ(b.index, 0u);
  EXPECT_EQ(b.count, 5u);
  EXPECT_EQ(b.ring, b.view);
  for (double x : {6.0, 7.0, 8.0}) b.push(x);
  EXPECT_EQ(b.index, 3u);
  EXPECT_EQ(b.count, 5u);
  EXPECT_EQ(vec(b.view), (V{4, 5, 6, 7, 8}));
  EXPECT_EQ(vec(b.ring), (V{6, 7, 8, 4, 5}));
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(b.view[i], b.ring[(b.index + i) % 5]);
}

TEST(FixedMirrorBuffer, CapacityOne) {
  auto b = mirror_after<1>({3, 4});
  EXPECT_EQ(b.index, 0u);
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(b.view[0], 4.0);
  EXPECT_EQ(b.ring[0], 4.0);
}

TEST(FixedBuffers, PositionChecks) {
  FixedRingBuffer<double, 4> r;
  EXPECT_FALSE(r.validate());
  r.index = 4;
  EXPECT_TRUE(r.validate());
  r.index = 3;
  r.count = 5;
  EXPECT_TRUE(r.validate());

  FixedMirrorBuffer<double, 4> m = mirror_after<4>({1, 2, 3, 4, 5});
  EXPECT_FALSE(m.validate());
  m.index = 4;
  EXPECT_TRUE(m.validate());
  m.index = 0;
  m.count = 5;
  EXPECT_TRUE(m.validate());
}
