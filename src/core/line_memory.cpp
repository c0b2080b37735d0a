#include "line_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace orvik::line_memory {
namespace {

constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugePage = std::size_t{1} << 21;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer checks only the heap: sanitized builds keep every line there.
constexpr std::size_t kMapped = static_cast<std::size_t>(-1);
#else
constexpr std::size_t kMapped = std::size_t{1} << 20;  // lines this long and longer are mapped
#endif
constexpr std::size_t kKeptBytes = std::size_t{256} << 20;
// Lines start at one of 64 offsets into their mapping, 17 cache lines apart:
// lines that all began on a huge-page boundary would map each bar of every
// lane to the same cache sets, and a kernel writing 20 lines at once ran at
// half speed.
constexpr std::size_t kColourStep = 17 * 64;
constexpr std::size_t kColours = 64;
constexpr std::size_t kColourSpan = kColourStep * kColours;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// A whole number of huge pages when that wastes at most an eighth of the line
// (250,000 bars: 2,000,000 bytes in one 2 MiB page); otherwise small pages
// after the last whole huge page, so a line never takes near twice its size.
std::size_t mapped_length(std::size_t bytes) {
  const std::size_t huge = round_up(bytes, kHugePage);
  return huge - bytes <= bytes / 8 ? huge : round_up(bytes, kSmallPage);
}

void* map_aligned(std::size_t length) {
  // Map a huge page more than asked and cut the ends off, so the line starts
  // on a huge-page boundary.
  const std::size_t span = length + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = round_up(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + length;
  if (start + span > end) ::munmap(reinterpret_cast<void*>(end), start + span - end);
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(p, length, MADV_HUGEPAGE);  // advice only: without it the line has small pages
#endif
  return p;
}

struct Kept {
  void* p = nullptr;
  std::size_t length = 0;
};

// Freed mappings, oldest first. A line is taken back only by a request of
// the same mapped length, which deallocate recomputes from the size.
class Pool {
 public:
  void* take(std::size_t length) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = count_; i-- > 0;) {
      if (kept_[i].length != length) continue;
      void* p = kept_[i].p;
      bytes_ -= length;
      for (std::size_t j = i + 1; j < count_; ++j) kept_[j - 1] = kept_[j];
      --count_;
      return p;
    }
    return nullptr;
  }
  // Keeps p when it fits; returns what must be unmapped (p itself when it
  // is longer than the pool, else the oldest mappings pushed out).
  void put(void* p, std::size_t length) {
#ifdef MADV_FREE
    // A kept line's contents are never read again, so the kernel may take
    // its pages back when memory runs short; until then the next line taking
    // the mapping writes into them without a fault or a cleared page.
    if (length <= kKeptBytes) ::madvise(p, length, MADV_FREE);
#endif
    std::array<Kept, kSlots + 1> release{};
    std::size_t n = 0;
    {
      std::lock_guard lock(mutex_);
      if (length > kKeptBytes) {
        release[n++] = {p, length};
      } else {
        while (count_ == kSlots || bytes_ + length > kKeptBytes) {
          release[n++] = kept_[0];
          bytes_ -= kept_[0].length;
          for (std::size_t j = 1; j < count_; ++j) kept_[j - 1] = kept_[j];
          --count_;
        }
        kept_[count_++] = {p, length};
        bytes_ += length;
      }
    }
    for (std::size_t i = 0; i < n; ++i) ::munmap(release[i].p, release[i].length);
  }

 private:
  static constexpr std::size_t kSlots = 128;
  std::mutex mutex_;
  std::array<Kept, kSlots> kept_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

Pool& pool() {
  // Never destroyed: lines may outlive static destruction (arrays the
  // interpreter frees at exit).
  static Pool* p = new Pool();
  return *p;
}

std::size_t next_colour() {
  static std::atomic<std::size_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) % kColours;
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kMapped) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
  const std::size_t length = mapped_length(bytes + kColourSpan);
  void* base = pool().take(length);
  if (base == nullptr) base = map_aligned(length);
  return static_cast<char*>(base) + next_colour() * kColourStep;
}

void deallocate(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kMapped) {
    ::operator delete(p, bytes);
    return;
  }
  // The mapping starts on the huge-page boundary below the line.
  const auto start = reinterpret_cast<std::uintptr_t>(p) / kHugePage * kHugePage;
  pool().put(reinterpret_cast<void*>(start), mapped_length(bytes + kColourSpan));
}

}  // namespace orvik::line_memory
