#pragma once
// Pieces of the module frame that every Python-callable function shares.
#include <Python.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "fault.hpp"

namespace orvik::python {

// The exception class raised for an internal fault: derived from
// BaseException so that `except Exception` does not swallow it.
PyObject* internal_fault_type();

// Sets the internal-fault exception with `what` as its message.
void raise_internal_fault(const char* what);

// Runs a Python-callable body so that a C++ exception never crosses into the
// interpreter: internal faults become the internal-fault exception.
template <class Ret, class F>
Ret boundary(Ret on_error, F&& body) noexcept {
  try {
    return body();
  } catch (const InternalFault& e) {
    raise_internal_fault(e.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_internal_fault(e.what());
  } catch (...) {
    raise_internal_fault("unknown internal fault");
  }
  return on_error;
}

// Called after every call into the numeric code. Its x86-64-v3 build can
// return with the upper halves of the vector registers still marked in use
// (GCC leaves out the vzeroupper before a return that follows a call to a
// function that does not touch them), and until some vzeroupper runs, every
// switch between that code and the SSE code of the interpreter, NumPy and
// this layer costs the processor a save or a restore of those halves, which
// slows a short call markedly. A no-op without AVX.
extern const bool g_clears_vector_state;
void clear_vector_state() noexcept;
inline void settle_vector_state() noexcept {
  if (g_clears_vector_state) clear_vector_state();
}

// Called after a call into the numeric code over `values` input values in
// all. A call over long series takes working memory (windows' histories,
// lanes' gathered series, the decisions' chunks) from the C library's heap,
// which after it is freed gives back only what lies at the heap's top: kept
// output lines and small blocks above the rest held a few hundred megabytes
// resident after large calls, for good. Past kGiveBackFrom values the free
// heap is handed back to the system, but only once more than kFreeHeapKept
// of it lies free: a call's pages handed back are faulted in afresh by the
// next call, and handing them back cost a call over 16 series of 20,000 to
// 250,000 bars up to 6 % of its time, where such calls leave 1-31 MiB free
// (measured up to 1,000,000 bars). Below kGiveBackFrom, where even the test
// costs as much as the call, nothing.
inline constexpr std::size_t kGiveBackFrom = std::size_t{1} << 17;
inline constexpr std::size_t kFreeHeapKept = std::size_t{32} << 20;
inline void give_back_heap(std::size_t values) noexcept {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  if (values < kGiveBackFrom) return;
#if __GLIBC_PREREQ(2, 33)
  if (::mallinfo2().fordblks <= kFreeHeapKept) return;
#endif
  ::malloc_trim(0);
#else
  (void)values;
#endif
}

// Adds `value` (a new reference, always consumed) to `module` under `name`
// and appends the name to the module's __all__. 0 on success, -1 with the
// Python error set.
int add_to_module(PyObject* module, const char* name, PyObject* value);

// Adds a function or class under its own name, a submodule under the part of
// its __name__ after the last dot. Consumes `value`.
int add_function(PyObject* module, PyObject* function);
int add_submodule(PyObject* module, PyObject* submodule);
int add_class(PyObject* module, PyObject* type);

}  // namespace orvik::python
