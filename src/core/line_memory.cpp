#include "line_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace orvik::line_memory {
namespace {

constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugePage = std::size_t{1} << 21;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer checks only the heap, and only memory handed back to
// it: sanitized builds keep every line there and keep none.
constexpr std::size_t kMapped = static_cast<std::size_t>(-1);
constexpr std::size_t kKeptLine = static_cast<std::size_t>(-1);
#else
constexpr std::size_t kMapped = std::size_t{1} << 20;  // lines this long and longer are mapped
constexpr std::size_t kKeptLine = 4096;                // heap lines this long and longer are kept
#endif
// Kept heap lines are taken back by a request of the same size rounded up
// to this, wasting at most an eighth of a line.
constexpr std::size_t kHeapGrain = 512;
// Lines start at one of 64 offsets into their mapping, 17 cache lines apart:
// lines that all began on a huge-page boundary would map each bar of every
// lane to the same cache sets, which a kernel writing many lines at once
// overfills.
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
  void* p;
  std::size_t length;
  bool mapped;
};

void release(const Kept& k) {
  if (k.mapped) ::munmap(k.p, k.length);
  else ::operator delete(k.p, k.length);
}

// Freed lines, oldest first: mappings and blocks of the heap, under one
// budget. A line is taken back only by a request of the same kind and
// length, which deallocate recomputes from the size.
class Pool {
 public:
  explicit Pool(std::size_t max_bytes) : max_bytes_(max_bytes) {}
  void* take(std::size_t length, bool mapped) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = count_; i-- > 0;) {
      if (kept_[i].length != length || kept_[i].mapped != mapped) continue;
      void* p = kept_[i].p;
      bytes_ -= length;
      for (std::size_t j = i + 1; j < count_; ++j) kept_[j - 1] = kept_[j];
      --count_;
      return p;
    }
    return nullptr;
  }
  // Keeps p when it fits and releases what does not: p itself when it is
  // longer than the pool, else the oldest lines pushed out.
  void put(void* p, std::size_t length, bool mapped) {
#ifdef MADV_FREE
    // A kept line's contents are never read again, so the kernel may take
    // its pages back when memory runs short; until then the next line taking
    // the mapping writes into them without a fault or a cleared page.
    if (mapped && length <= max_bytes_) ::madvise(p, length, MADV_FREE);
#endif
    std::array<Kept, kSlots + 1> out;  // the first n are set
    std::size_t n = 0;
    {
      std::lock_guard lock(mutex_);
      if (length > max_bytes_) {
        out[n++] = {p, length, mapped};
      } else {
        while (count_ == kSlots || bytes_ + length > max_bytes_) {
          out[n++] = kept_[0];
          bytes_ -= kept_[0].length;
          for (std::size_t j = 1; j < count_; ++j) kept_[j - 1] = kept_[j];
          --count_;
        }
        kept_[count_++] = {p, length, mapped};
        bytes_ += length;
      }
    }
    for (std::size_t i = 0; i < n; ++i) release(out[i]);
  }
  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::array<Kept, kSlots> kept_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// Never destroyed: lines may outlive static destruction (arrays the
// interpreter frees at exit). Heap lines are kept too: freeing a call's lines
// together leaves the top of the C library's heap free, which it gives back
// to the system, so the next call of the same size faulted every page in
// again.
Pool& pool() {
  static Pool* p = new Pool(kKeptBytes);
  return *p;
}

std::size_t next_colour() {
  static std::atomic<std::size_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) % kColours;
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kKeptLine) return ::operator new(bytes);
  if (bytes < kMapped) {
    const std::size_t length = round_up(bytes, kHeapGrain);
    void* p = pool().take(length, false);
    return p != nullptr ? p : ::operator new(length);
  }
  if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
  const std::size_t length = mapped_length(bytes + kColourSpan);
  void* base = pool().take(length, true);
  if (base == nullptr) base = map_aligned(length);
  return static_cast<char*>(base) + next_colour() * kColourStep;
}

void deallocate(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kKeptLine) {
    ::operator delete(p, bytes);
    return;
  }
  if (bytes < kMapped) {
    pool().put(p, round_up(bytes, kHeapGrain), false);
    return;
  }
  // The mapping starts on the huge-page boundary below the line.
  const auto start = reinterpret_cast<std::uintptr_t>(p) / kHugePage * kHugePage;
  pool().put(reinterpret_cast<void*>(start), mapped_length(bytes + kColourSpan), true);
}

std::size_t kept_bytes() { return pool().bytes(); }

}  // namespace orvik::line_memory
