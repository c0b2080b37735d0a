#pragma once
// Lane kernels and loops whose steps are chains of fused multiply-adds. On
// the x86-64-v3 level std::fma is one instruction; on the baseline level it
// is a call into the maths library, which clobbers every vector register, so
// there a kernel may take another walk (its lanes one at a time over double)
// where `kInstruction` is false. A correctly rounded fused multiply-add has
// one result whether an instruction or the library computes it, so the
// levels give the same bits.
//
// A body run through `flattened` is compiled as a function of its own with
// every call inlined into it, so that its steps are inlined whatever else
// its unity batch holds.
#include <utility>

namespace orvik::numeric::fma_chain {

#if defined(__FMA__)
inline constexpr bool kInstruction = true;
#else
inline constexpr bool kInstruction = false;
#endif

// Everything `body` calls is inlined into this.
template <class Body>
[[gnu::flatten]] inline void flattened(Body&& body) {
  body();
}

// Fn(a...) through flattened. The body's type is then Fn's and the
// arguments', not a lambda of the caller's: a caller compiled once per lane
// count compiles the body once.
template <auto Fn, class... A>
inline void flattened_call(A&&... a) {
  flattened([&] { Fn(a...); });
}

}  // namespace orvik::numeric::fma_chain
