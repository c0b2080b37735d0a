#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "indicators/simd_indicators/lanes.hpp"
#include "ring_buffer/multi_type_buffer/layout.hpp"
#include "ring_buffer/multi_type_buffer/multi_type_buffer.hpp"

using orvik::indicators::simd_indicators::Lanes;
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
  EXPECT_EQ(b.vecs.first, (V{3.5, 2.5}));
  auto [d, p] = b.to_ordered_vecs();
  EXPECT_EQ(d, (V{2.5, 3.5}));
  EXPECT_EQ(pairs(p), (Pairs{{0.75, 1.25}, {1.75, 2.25}}));
}

TEST(MultiTypeBuffer, CapacityOne) {
  auto b = Buf::create(1);
  for (double x : {1.0, 2.0, 3.0}) {
    b.push(x, lp(x, -x));
    EXPECT_EQ(b.index, 0u);
    EXPECT_EQ(b.prev_idx, 0u);
    EXPECT_EQ(b.count, 1u);
  }
  EXPECT_EQ(b.to_ordered_vecs().first, (V{3}));
}

TEST(MultiTypeBuffer, Validate) {
  EXPECT_FALSE(Buf::create(3).validate());
  auto broken = [](auto edit) {
    auto b = Buf::create(3);
    edit(b);
    return b.validate().has_value();
  };
  EXPECT_TRUE(broken([](Buf& b) { b.index = 3; }));
  EXPECT_TRUE(broken([](Buf& b) { b.prev_idx = 3; }));
  EXPECT_TRUE(broken([](Buf& b) { b.count = 4; }));
  EXPECT_TRUE(broken([](Buf& b) { b.vecs.second.pop_back(); }));
  EXPECT_TRUE(broken([](Buf& b) { b = Buf::create(0); }));
}
