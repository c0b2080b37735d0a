#pragma once
// The array bridge: the only code that includes NumPy's headers. Input arrays
// are borrowed read-only and viewed as spans without copying; output vectors
// become arrays over their own storage, freed exactly once by an owner object.
#include <Python.h>

#include <span>
#include <string>
#include <vector>

namespace orvik::python::bridge {

// Fetches NumPy's interface table once per process. 0, or -1 with the error set.
int ensure_numpy();

// Read borrows of the input arrays of one call, given back on every path when
// the object goes out of scope.
class Borrows {
 public:
  Borrows() = default;
  Borrows(const Borrows&) = delete;
  Borrows& operator=(const Borrows&) = delete;
  ~Borrows();
  // Registers `array` (one that is_series accepts) and keeps a reference to it.
  void add(PyObject* array);

 private:
  std::vector<PyObject*> arrays_;
};

// The type every input array must have, as NumPy users write it; the
// refusal of anything else names it.
inline constexpr const char* kArrayType = "numpy.ndarray[float64, ndim=1]";

// Is `obj` what an `inputs` list must hold, a one-dimensional float64
// ndarray in native byte order? If not, `reason` is the refusal text (a
// TypeError reason).
bool is_series(PyObject* obj, std::string& reason);

// Views a borrowed array as contiguous doubles; false when the array is
// non-empty and strided or misaligned.
bool view(PyObject* array, std::span<const double>& out);

// Is `obj` a NumPy boolean scalar?
bool is_numpy_bool(PyObject* obj);

// An array over the vector's storage (no copy), owning it. New reference;
// internal fault on failure.
PyObject* vector_to_array(std::vector<double>&& v);

}  // namespace orvik::python::bridge
