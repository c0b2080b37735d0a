#pragma once
// Lane kernels whose steps are chains of fused multiply-adds. On baseline
// x86-64 every std::fma is a call into the maths library, and a call
// clobbers every vector register: the lanes' state is spilled and reloaded
// around each one, and lanes barely beat the one-series loop. A kernel body
// run through `dispatch` is compiled twice from one source, once for
// processors with the FMA instructions (where std::fma is one instruction)
// and once for the baseline, and what the processor reports decides, once
// per process, which one runs. A correctly rounded fused multiply-add has one
// result whether an instruction or the library computes it, so both give the
// same bits. The x86-64-v3 build has the instructions everywhere and
// compiles one body; this choice serves the baseline build on processors with
// FMA but without the rest of the v3 set.
//
// A processor with FMA never runs the other body, so nothing would pin its
// bits: `use_library_fma` makes the process answer as a processor without
// them (the loader calls it for ORVIK_TARGET=baseline_nofma, before any
// computation), and `body_in_use` says which body runs.
#include <atomic>
#include <utility>

namespace orvik::numeric::fma_target {

// Everything `body` calls is inlined into these, so its fused multiply-adds
// are compiled for the target of the function they end up in.
template <class Body>
[[gnu::flatten]] inline void baseline(Body& body) {
  body();
}

#if defined(__x86_64__) && !defined(__FMA__)
inline constexpr bool kChooses = true;

template <class Body>
[[gnu::target("fma"), gnu::flatten]] inline void native(Body& body) {
  body();
}

// Set once by use_library_fma; read on every choice, which a relaxed load
// keeps free.
extern std::atomic<bool> g_library_fma;

// FMA instructions are VEX-encoded: usable only where the system keeps the
// AVX state too. False once the process has asked for the library's fma.
inline bool processor_has_fma() {
  static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
  return has && !g_library_fma.load(std::memory_order_relaxed);
}
#else
// Built for a target that has the instructions (or has no such choice): one
// compilation serves.
inline constexpr bool kChooses = false;

template <class Body>
inline void native(Body& body) {
  baseline(body);
}

inline bool processor_has_fma() { return false; }
#endif

// From now on, for the whole process, every choice takes the body without the
// FMA instructions (std::fma a call into the maths library), as on a
// processor without them. False where the build compiles one body and there
// is nothing to choose.
bool use_library_fma();

// "fma" where the loops run the FMA instructions, "library" where std::fma is
// a call into the maths library.
const char* body_in_use();

template <class Body>
inline void dispatch(Body&& body) {
  if (kChooses && processor_has_fma()) native(body);
  else baseline(body);
}

// Fn(a...) through dispatch. The body's type is then Fn's and the
// arguments', not a lambda of the caller's: a caller compiled once per lane
// count compiles the two bodies once.
template <auto Fn, class... A>
inline void dispatch_call(A&&... a) {
  dispatch([&] { Fn(a...); });
}

}  // namespace orvik::numeric::fma_target
