#pragma once
// The array bridge: the only code that includes NumPy's headers. Input arrays
// are held for the call and viewed as spans without copying; output vectors
// become arrays whose memory an owner object frees exactly once: a long
// vector's own storage, or short ones' few values copied into the owner.
#include <Python.h>

#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "small_vec.hpp"

namespace orvik::python::bridge {

// Fetches NumPy's interface table once per process. 0, or -1 with the error set.
int load_numpy();
extern bool g_numpy_ready;
inline int ensure_numpy() { return g_numpy_ready ? 0 : load_numpy(); }

// The input arrays of one call, each held by a reference from its conversion
// until the call ends, so that an array a sequence handed out only for the
// conversion outlives the views onto it. The interpreter lock, held for the
// whole call, is the read borrow: no Python code runs between viewing the
// arrays and the end of the calculation. (Code that writes without the lock,
// such as NumPy loops on other threads, would not consult a borrow table of
// ours either, so a process-wide table would guard nothing more.)
class Borrows {
 public:
  Borrows() = default;
  Borrows(const Borrows&) = delete;
  Borrows& operator=(const Borrows&) = delete;
  ~Borrows() {
    for (PyObject* a : arrays_) Py_DECREF(a);
  }
  // Keeps a reference to `array` (one that is_series accepts).
  void add(PyObject* array) { arrays_.push_back(Py_NewRef(array)); }

 private:
  SmallVec<PyObject*, 16> arrays_;
};

// The type every input array must have, as NumPy users write it; the
// refusal of anything else names it.
inline constexpr const char* kArrayType = "numpy.ndarray[float64, ndim=1]";

// Is `obj` what an `inputs` list must hold, a one-dimensional float64
// ndarray in native byte order?
bool is_series(PyObject* obj);
// The refusal text (a TypeError reason) for an object is_series refuses.
std::string series_refusal(PyObject* obj);

// The name of `obj`'s type as the refusals show it: its qualified name, and
// for an ndarray the element type and dimensions too, as kArrayType writes
// them ("numpy.ndarray[float32, ndim=1]"), so that a refused array says what
// about it was wrong.
std::string type_description(PyObject* obj);

// Views a borrowed array as contiguous doubles; false when the array is
// non-empty and strided or misaligned.
bool view(PyObject* array, std::span<const double>& out);

// The usual input of a call: `obj` is an ndarray itself (no subclass) that
// is_series accepts and `view` can view. false for anything else, with no
// error set and no Python code run.
bool view_plain_series(PyObject* obj, std::span<const double>& out);

// Is `obj` a NumPy boolean scalar?
bool is_numpy_bool(PyObject* obj);

// Arrays owning the values of the vectors of `lines`, one per vector in
// order (an empty vector gives an empty array), set into the slots of `list`,
// a new list with one empty slot for each; the vectors are taken over. A long
// vector's storage is kept (no copy); the few values of a streaming call are
// copied, all its lines into one owner. Internal fault on failure, with the
// slots not yet filled left empty.
void lines_to_arrays(std::span<indicator_types::Line> lines, PyObject* list);

}  // namespace orvik::python::bridge
