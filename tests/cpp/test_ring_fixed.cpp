#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fault.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/mirror_buffer.hpp"
#include "ring_buffer/fixed_single_buffer/simd_buffer.hpp"
#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_ring_fixed {

using namespace orvik::ring_buffer::fixed_single_buffer;
using mirror_buffer::FixedMirrorBuffer;
using orvik::numeric::Lanes;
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

namespace {

// K windows of 7 for the lane states' packing: lane k has seen `pushes[k]`
// values k * 1000 + 1, k * 1000 + 2, ..., so the lanes sit at different
// rotations (or are not full yet) and no two lanes share a value.
template <std::size_t K>
std::array<FixedRingBuffer<double, 7>, K> lane_windows(const std::array<std::size_t, K>& pushes) {
  std::array<FixedRingBuffer<double, 7>, K> w;
  for (std::size_t k = 0; k < K; ++k)
    for (std::size_t i = 1; i <= pushes[k]; ++i) w[k].push(double(k * 1000 + i));
  return w;
}

// Packs K windows through the interface, by value and by reference, and
// checks the Part of the window each lane promises: slot j holds lane k's
// j-th oldest value (0.0 past the end of a short window), index 0, the
// first window's count; a full packed window then continues, push by push,
// exactly as each lane's own window does.
template <std::size_t K>
void check_packing(const std::array<std::size_t, K>& pushes) {
  using simd_buffer::FixedSimdRingBuffer;
  auto lanes = lane_windows<K>(pushes);
  std::array<const FixedRingBuffer<double, 7>*, K> refs{};
  for (std::size_t k = 0; k < K; ++k) refs[k] = &lanes[k];
  auto packed = FixedSimdRingBuffer::from_f64_buffers<K, 7>(std::span<const FixedRingBuffer<double, 7>>(lanes));
  const auto by_ref =
      FixedSimdRingBuffer::from_f64_buffers<K, 7>(std::span<const FixedRingBuffer<double, 7>* const>(refs));
  const std::string what = "K " + std::to_string(K) + ", first lane pushed " + std::to_string(pushes[0]);
  EXPECT_EQ(packed.index, 0u) << what;
  EXPECT_EQ(packed.count, std::min<std::size_t>(pushes[0], 7)) << what;
  EXPECT_EQ(by_ref.index, packed.index) << what;
  EXPECT_EQ(by_ref.count, packed.count) << what;
  for (std::size_t k = 0; k < K; ++k) {
    const V ordered = lanes[k].to_ordered_vec();
    for (std::size_t j = 0; j < 7; ++j) {
      const double want = j < ordered.size() ? ordered[j] : 0.0;
      EXPECT_EQ(packed.vals[j][k], want) << what << ", lane " << k << ", slot " << j;
      EXPECT_EQ(by_ref.vals[j][k], want) << what << ", lane " << k << ", slot " << j;
    }
  }
  bool all_full = true;
  for (std::size_t k = 0; k < K; ++k) all_full = all_full && lanes[k].count == 7;
  if (!all_full) return;
  for (int step = 0; step < 10; ++step) {
    auto next = Lanes<K>::zero();
    for (std::size_t k = 0; k < K; ++k) {
      next.set(k, -double(step * 16 + k));
      lanes[k].push(next[k]);
    }
    packed.push(next);
    for (std::size_t k = 0; k < K; ++k)
      for (std::size_t ago = 1; ago <= 7; ++ago)
        EXPECT_EQ(packed.ago(ago)[k], lanes[k].ago(ago)) << what << ", lane " << k << ", step " << step;
  }
}

template <std::size_t K>
std::array<std::size_t, K> pushes_from(std::size_t first, std::size_t stride) {
  std::array<std::size_t, K> p{};
  for (std::size_t k = 0; k < K; ++k) p[k] = first + stride * k;
  return p;
}

}  // namespace

// Every lane count the lane states use: full windows at every rotation (and
// exactly full, index 0), and windows not full yet, which no caller passes
// but which must still read only within the windows given.
TEST(FixedSimdRingBuffer, PacksEveryLaneCount) {
  for (const std::size_t first : {std::size_t{7}, std::size_t{8}, std::size_t{13}, std::size_t{30}}) {
    check_packing<2>(pushes_from<2>(first, 3));
    check_packing<4>(pushes_from<4>(first, 1));
    check_packing<8>(pushes_from<8>(first, 5));
    check_packing<16>(pushes_from<16>(first, 2));
  }
  check_packing<2>({0, 9});   // an empty first window: count 0, the other lane's values still packed
  check_packing<4>({3, 7, 1, 12});
  check_packing<16>(pushes_from<16>(0, 1));
}

// A group of windows that is not one per lane, or holds no window where a
// lane expects one, is a broken invariant of the lane state gathering it.
TEST(FixedSimdRingBuffer, WrongGroupIsAnInternalFault) {
  using simd_buffer::FixedSimdRingBuffer;
  using Refs = std::span<const FixedRingBuffer<double, 7>* const>;
  const auto four = lane_windows<4>({7, 8, 9, 10});
  const std::span<const FixedRingBuffer<double, 7>> all(four);
  const std::array<const FixedRingBuffer<double, 7>*, 4> refs{&four[0], &four[1], nullptr, &four[3]};
  const auto pack8 = [&] { return FixedSimdRingBuffer::from_f64_buffers<8, 7>(all); };
  const auto pack2 = [&] { return FixedSimdRingBuffer::from_f64_buffers<2, 7>(all); };
  const auto pack_null = [&] { return FixedSimdRingBuffer::from_f64_buffers<4, 7>(Refs(refs)); };
  const auto pack_short = [&] { return FixedSimdRingBuffer::from_f64_buffers<2, 7>(Refs(refs).first(1)); };
  EXPECT_THROW((void)pack8(), orvik::InternalFault);
  EXPECT_THROW((void)pack2(), orvik::InternalFault);
  EXPECT_THROW((void)pack_null(), orvik::InternalFault);
  EXPECT_THROW((void)pack_short(), orvik::InternalFault);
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

// ---------------------------------------------------------------------------
// Saved forms
// ---------------------------------------------------------------------------

namespace {

using orvik::json::from_json;
using orvik::json::to_json;

template <class T>
std::string read_error(std::string_view text) {
  auto r = from_json<T>(text);
  return r ? std::string("<accepted>") : r.error().message;
}

// The message without its " at line L column C".
template <class T>
std::string read_error_text(std::string_view text) {
  std::string m = read_error<T>(text);
  const auto at = m.rfind(" at line ");
  return at == std::string::npos ? m : m.substr(0, at);
}

struct ErrorCase {
  const char* text;
  const char* message;
};

}  // namespace

TEST(FixedRingBufferJson, WrittenAndReadBack) {
  EXPECT_EQ(to_json(ring_after<3>({1, 2, 3, 4})), R"({"vals":[4.0,2.0,3.0],"index":1,"count":3})");
  EXPECT_EQ(to_json(FixedRingBuffer<double, 4>{}), R"({"vals":[0.0,0.0,0.0,0.0],"index":0,"count":0})");

  auto b = from_json<FixedRingBuffer<double, 3>>(R"( {"count":3, "index":1,"vals":[4,2,3]} )");
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(vec(b->vals), (V{4, 2, 3}));
  EXPECT_EQ(b->to_ordered_vec(), (V{2, 3, 4}));

  FixedRingBuffer<Lanes<2>, 7> p;
  for (int i = 0; i < 9; ++i) {
    auto l = Lanes<2>::zero();
    l.set(0, i);
    l.set(1, -0.5 * i);
    p.push(l);
  }
  const std::string text = to_json(p);
  EXPECT_EQ(text.substr(0, 31), R"({"vals":[[7.0,-3.5],[8.0,-4.0],)");
  auto back = from_json<FixedRingBuffer<Lanes<2>, 7>>(text);
  ASSERT_TRUE(back) << back.error().message;
  for (std::size_t s = 0; s < 7; ++s) {
    EXPECT_EQ(back->vals[s][0], p.vals[s][0]);
    EXPECT_EQ(back->vals[s][1], p.vals[s][1]);
  }
  EXPECT_EQ(to_json(*back), text);
}

TEST(FixedRingBufferJson, ReaderRules) {
  using B4 = FixedRingBuffer<double, 4>;
  // Unknown and repeated keys fail where the key is read, before its value.
  EXPECT_EQ(read_error<B4>(R"({"vals":[1,2,3,4],"prev_idx":0,"index":0,"count":0})"),
            "unknown field `prev_idx`, expected one of `vals`, `index`, `count` at line 1 column 28");
  EXPECT_EQ(read_error<B4>(R"({"vals":[1,2,3,4],"index":0,"index":[[[)"),
            "duplicate field `index` at line 1 column 35");

  const ErrorCase cases[] = {
      {R"({"vals":[1,2,3],"index":0,"count":0})", "invalid length 3, expected vals array of length N"},
      {R"({"vals":[1,2,3,4,5],"index":0,"count":0})", "invalid length 5, expected vals array of length N"},
      {R"({"index":0})", "missing field `vals`"},
      {R"({"vals":[1,2],"index":0})", "missing field `count`"},  // presence before length
      {R"([[1,2,3,4],0,0])", "invalid type: sequence, expected struct FixedRingBuffer"},
      {R"(7)", "invalid type: integer `7`, expected struct FixedRingBuffer"},
      {R"({"vals":[1,2,3,4],"index":4,"count":0})", "FixedRingBuffer index 4 is not below its length 4"},
      {R"({"vals":[1,2,3,4],"index":0,"count":5})", "FixedRingBuffer count 5 exceeds its length 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error_text<B4>(c.text), c.message) << c.text;
}

TEST(FixedMirrorBufferJson, WrittenAndReadBack) {
  EXPECT_EQ(to_json(FixedMirrorBuffer<double, 3>{}), R"({"ring":[0.0,0.0,0.0],"view":[0.0,0.0,0.0],"index":0,"count":0})");
  EXPECT_EQ(to_json(mirror_after<3>({1, 2})), R"({"ring":[1.0,2.0,0.0],"view":[1.0,2.0,0.0],"index":2,"count":2})");

  auto b = mirror_after<5>({1, 2, 3, 4, 5, 6, 7, 8});
  auto back = from_json<FixedMirrorBuffer<double, 5>>(to_json(b));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->ring, b.ring);
  EXPECT_EQ(back->view, b.view);
  EXPECT_EQ(back->index, 3u);
  EXPECT_EQ(back->count, 5u);
  // The restored buffer continues as the original.
  back->push(9);
  b.push(9);
  EXPECT_EQ(back->view, b.view);

  // NaN is saved as null and an infinity beyond every double; both read
  // back as they were, and the buffer continues as the original.
  auto nan = mirror_after<2>({std::nan(""), std::numeric_limits<double>::infinity()});
  const std::string text = to_json(nan);
  EXPECT_EQ(text, R"({"ring":[null,1e999],"view":[null,1e999],"index":0,"count":2})");
  using M2 = FixedMirrorBuffer<double, 2>;
  EXPECT_EQ(read_error<M2>(text), "<accepted>");
  auto nan_back = from_json<M2>(text);
  ASSERT_TRUE(nan_back) << nan_back.error().message;
  EXPECT_EQ(to_json(*nan_back), text);
  nan_back->push(3);
  nan.push(3);
  EXPECT_EQ(to_json(*nan_back), to_json(nan));
  EXPECT_EQ(to_json(*nan_back), R"({"ring":[3.0,1e999],"view":[1e999,3.0],"index":1,"count":2})");
}

TEST(FixedMirrorBufferJson, ReaderRules) {
  using M5 = FixedMirrorBuffer<double, 5>;
  const std::string zeros = "[0,0,0,0,0]";
  EXPECT_EQ(read_error<M5>(R"({"capacity":5})"),
            "unknown field `capacity`, expected one of `ring`, `view`, `index`, `count` at line 1 column 11");
  EXPECT_EQ(read_error<M5>(R"({"ring":[],"ring":)"), "duplicate field `ring` at line 1 column 17");

  const std::string cases[][2] = {
      {R"({"ring":[1,2,3,4],"view":)" + zeros + R"(,"index":0,"count":0})",
       "invalid length 4, expected ring array of length N"},
      // Both arrays wrong: the ring is named.
      {R"({"view":[1],"ring":[1,2,3,4,5,6],"index":0,"count":0})", "invalid length 6, expected ring array of length N"},
      {R"({"ring":)" + zeros + R"(,"view":[1,2],"index":0,"count":0})",
       "invalid length 2, expected view array of length N"},
      // Presence is tested before any length.
      {R"({"ring":[1,2,3],"index":0})", "missing field `view`"},
      {R"({})", "missing field `ring`"},
      {R"([[],[],0,0])", "invalid type: sequence, expected struct FixedMirrorBuffer"},
      {R"({"ring":)" + zeros + R"(,"view":)" + zeros + R"(,"index":5,"count":0})",
       "FixedMirrorBuffer index 5 is not below its length 5"},
      {R"({"ring":)" + zeros + R"(,"view":)" + zeros + R"(,"index":0,"count":6})",
       "FixedMirrorBuffer count 6 exceeds its length 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error_text<M5>(c[0]), c[1]) << c[0];

  // A ring that disagrees with the view is harmless and accepted.
  EXPECT_TRUE(from_json<M5>(R"({"ring":[9,9,9,9,9],"view":)" + zeros + R"(,"index":0,"count":0})"));
}

}  // namespace test_ring_fixed
