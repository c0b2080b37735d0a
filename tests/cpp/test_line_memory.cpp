#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "indicator_types.hpp"
#include "line_memory.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_line_memory {

namespace lm = orvik::line_memory;
using orvik::indicator_types::Line;

namespace {

// Writes and reads back every byte, so a mapping shorter than asked faults;
// of a line over 64 MiB, only a page at either end.
void fill_and_check(void* p, std::size_t bytes, unsigned char tag) {
  auto* b = static_cast<unsigned char*>(p);
  constexpr std::size_t whole = std::size_t{64} << 20, page = 4096;
  if (bytes <= whole) {
    std::memset(b, tag, bytes);
  } else {
    std::memset(b, tag, page);
    std::memset(b + bytes - page, tag, page);
  }
  EXPECT_EQ(b[0], tag);
  EXPECT_EQ(b[bytes - 1], tag);
}

}  // namespace

TEST(LineMemory, EverySizeAroundTheMappedSizesIsWholeAndUsable) {
  const std::size_t mib = std::size_t{1} << 20;
  // Around the shortest heap line kept, below the mapped size, at it, just
  // under and over one and two huge pages, one where rounding to huge pages
  // would waste too much, and a line longer than the pool keeps.
  const std::size_t sizes[] = {8,       4096 - 8,      4096,    4096 + 8,    mib - 8,   mib,
                               2'000'000 - 8, 2 * mib, 2 * mib + 8, 3 * mib, 8'000'000, 1100 * mib};
  for (std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 3; ++round) {  // later rounds may take a kept mapping
      void* p = lm::allocate(bytes);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(double), 0u);
      fill_and_check(p, bytes, static_cast<unsigned char>(round + 1));
      lm::deallocate(p, bytes);
    }
  }
}

TEST(LineMemory, LinesAliveTogetherNeverShareMemoryAndThePoolLetsGoPastItsSize) {
  // 140 lines of 2,000,000 bytes (280 MiB) alive at once, freed, and taken
  // again: more lines than the pool keeps (64 MiB), so some are released and
  // some reused, and a reused line holds what was written since.
  constexpr std::size_t bytes = 2'000'000;
  constexpr int count = 140;
  for (int round = 0; round < 2; ++round) {
    std::vector<void*> lines;
    for (int i = 0; i < count; ++i) {
      lines.push_back(lm::allocate(bytes));
      std::memset(lines.back(), i, bytes);
    }
    for (int i = 0; i < count; ++i) {
      const auto* b = static_cast<const unsigned char*>(lines[i]);
      ASSERT_EQ(b[0], static_cast<unsigned char>(i));
      ASSERT_EQ(b[bytes - 1], static_cast<unsigned char>(i));
    }
    for (void* p : lines) lm::deallocate(p, bytes);
  }
}

TEST(LineMemory, AnOutputLineGrowsAndShrinksAcrossTheMappedSize) {
  Line line(10, 1.5);
  line.resize(300'000, 2.5);  // moves from the heap into a mapping
  EXPECT_EQ(line.front(), 1.5);
  EXPECT_EQ(line.back(), 2.5);
  line.resize(20);
  line.shrink_to_fit();  // and back
  EXPECT_EQ(line.size(), 20u);
  EXPECT_EQ(line[19], 2.5);
  EXPECT_THROW(static_cast<void>(Line::allocator_type{}.allocate(static_cast<std::size_t>(-1) / 4)),
               std::bad_array_new_length);
}

TEST(LineMemory, FreedHeapLinesAreTakenAgainAndThePoolLetsGoPastItsSize) {
  // A call's lines freed together are taken again by the next call of the
  // same size instead of going back to the C library's heap.
  constexpr std::size_t bytes = 40'000;
  std::set<void*> freed;
  for (int round = 0; round < 2; ++round) {
    std::vector<void*> lines;
    for (int i = 0; i < 40; ++i) {
      lines.push_back(lm::allocate(bytes));
      std::memset(lines.back(), i, bytes);
    }
    for (int i = 0; i < 40; ++i) {
      const auto* b = static_cast<const unsigned char*>(lines[i]);
      ASSERT_EQ(b[0], static_cast<unsigned char>(i));
      ASSERT_EQ(b[bytes - 1], static_cast<unsigned char>(i));
#if !defined(__SANITIZE_ADDRESS__)  // sanitized builds keep no line
      if (round == 1) {
        EXPECT_EQ(freed.count(lines[i]), 1u);
      }
#endif
    }
    for (void* p : lines) {
      freed.insert(p);
      lm::deallocate(p, bytes);
    }
  }
  // 100 lines just under the mapped size (100 MiB) are more than the pool
  // keeps: some are released, and the rest stay usable.
  constexpr std::size_t big = (std::size_t{1} << 20) - 8;
  for (int round = 0; round < 2; ++round) {
    std::vector<void*> lines;
    for (int i = 0; i < 100; ++i) {
      lines.push_back(lm::allocate(big));
      fill_and_check(lines.back(), big, static_cast<unsigned char>(i));
    }
    for (void* p : lines) lm::deallocate(p, big);
  }
}

TEST(LineMemory, FreedLinesKeptStayWithinOneBudgetOfBothKinds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitized builds keep no line";
#endif
  const std::size_t budget = std::size_t{64} << 20;
  // 100 heap lines (50 MB), then 40 mapped ones (320 MB), freed in that
  // order: the pool keeps the newest that fit, the mapped lines among them.
  constexpr std::size_t heap = 500'000, mapped = 8'000'000;
  std::vector<void*> heap_lines, mapped_lines;
  for (int i = 0; i < 100; ++i) heap_lines.push_back(lm::allocate(heap));
  for (int i = 0; i < 40; ++i) mapped_lines.push_back(lm::allocate(mapped));
  for (void* p : heap_lines) lm::deallocate(p, heap);
  for (void* p : mapped_lines) lm::deallocate(p, mapped);
  const std::size_t kept = lm::kept_bytes();
  EXPECT_LE(kept, budget);
  EXPECT_GE(kept, budget - (std::size_t{8} << 20));
  // A line of a kept length is taken back from the pool; a line longer than
  // the pool is released when freed, not kept.
  void* again = lm::allocate(mapped);
  EXPECT_LT(lm::kept_bytes(), kept);
  lm::deallocate(again, mapped);
  EXPECT_EQ(lm::kept_bytes(), kept);
  const std::size_t huge = budget + (std::size_t{16} << 20);
  void* big = lm::allocate(huge);
  fill_and_check(big, huge, 7);
  lm::deallocate(big, huge);
  EXPECT_EQ(lm::kept_bytes(), kept);
}

}  // namespace test_line_memory
