/*
 * Switches to and reports the fused multiply-add body; the flag exists only in x86-64 builds
 * without __FMA__.
 */
#include "numeric/fma_target.hpp"

namespace orvik::numeric::fma_target {

#if defined(__x86_64__) && !defined(__FMA__)
std::atomic<bool> g_library_fma{false};
#endif

bool use_library_fma() {
#if defined(__x86_64__) && !defined(__FMA__)
  // Relaxed order makes the flag atomic but publishes no other writes.
  g_library_fma.store(true, std::memory_order_relaxed);
#endif
  return kChooses;
}

const char* body_in_use() {
#if defined(__FMA__)
  return "fma";
#else
  return kChooses && processor_has_fma() ? "fma" : "library";
#endif
}

}  // namespace orvik::numeric::fma_target
