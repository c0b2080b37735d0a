#pragma once
// Memory for long output lines.
//
// A call over long series hands back fresh lines, and faulting fresh pages in
// one 4 KiB page at a time (the kernel zeroes each) cost more than computing
// most indicators. Lines of 1 MiB and more are therefore mapped on their own,
// aligned for the kernel's 2 MiB pages, and freed mappings are kept for the
// next call of the same size, as the C library's allocator keeps its freed top
// of heap; kept pages are marked free to the kernel, which takes them back
// when memory runs short. Shorter lines of 4 KiB and more live in the heap,
// and freed ones are kept too, so that the C library does not hand the heap's
// top back to the system after every call of many lines and fault it in again
// on the next. Both kinds share one pool of 64 MiB (the lines of a one-series
// call over 1,000,000 bars), oldest pushed out first.
#include <cstddef>

namespace orvik::line_memory {

// Freed lines kept for the next call, at most, mapped and heap lines
// together: the lines of a one-series call over 1,000,000 bars (eight lines
// of 8 MB). A process that has freed its arrays keeps that much resident:
// kept mappings are marked free to the kernel, which takes them back first
// when memory runs short, but until then they count in the process's size,
// so the pool is held to what a usual call reuses. A call whose lines take
// more than this (a 16-lane call over 1,000,000 bars, 16 x 8 MB a line; a
// one-series call over 10,000,000 bars) maps and faults most of them in
// fresh on every call.
inline constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

// Throws std::bad_alloc when the system has no memory to give.
void* allocate(std::size_t bytes);
// `bytes` is the size given to allocate.
void deallocate(void* p, std::size_t bytes) noexcept;
// The bytes of freed lines kept now.
std::size_t kept_bytes();

}  // namespace orvik::line_memory
