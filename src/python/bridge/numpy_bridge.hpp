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
  // Registers `array` (a float64 1-d ndarray) and keeps a reference to it.
  void add(PyObject* array);

 private:
  std::vector<PyObject*> arrays_;
};

// Converts one element of an `inputs` list: it must be a one-dimensional
// float64 ndarray. On success the array is borrowed into `borrows` and
// returned (borrowed reference); on failure returns nullptr and sets `reason`
// to the refusal text (a TypeError reason).
PyObject* extract_array(PyObject* obj, Borrows& borrows, std::string& reason);

// Views a borrowed array as contiguous doubles; false when the array is
// non-empty and strided or misaligned.
bool view(PyObject* array, std::span<const double>& out);

// Is `obj` a NumPy boolean scalar?
bool is_numpy_bool(PyObject* obj);

// An array over the vector's storage (no copy), owning it. New reference;
// internal fault on failure.
PyObject* vector_to_array(std::vector<double>&& v);

}  // namespace orvik::python::bridge
