#include "bridge/numpy_bridge.hpp"

#define PY_ARRAY_UNIQUE_SYMBOL orvik_ARRAY_API
#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "fault.hpp"

namespace orvik::python::bridge {

bool g_numpy_ready = false;

namespace {

int numpy_major() {
  PyObject* np = PyImport_ImportModule("numpy");
  if (np == nullptr) return -1;
  PyObject* version = PyObject_GetAttrString(np, "__version__");
  Py_DECREF(np);
  if (version == nullptr) return -1;
  const char* text = PyUnicode_Check(version) ? PyUnicode_AsUTF8(version) : nullptr;
  int major = text != nullptr ? std::atoi(text) : 0;
  Py_DECREF(version);
  if (text == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "numpy.__version__ is not a string");
    return -1;
  }
  return major;
}

}  // namespace

int load_numpy() {
  int major = numpy_major();
  if (major < 0) return -1;
  const char* core = major >= 2 ? "numpy._core._multiarray_umath" : "numpy.core._multiarray_umath";
  PyObject* mod = PyImport_ImportModule(core);
  if (mod == nullptr) return -1;
  PyObject* capsule = PyObject_GetAttrString(mod, "_ARRAY_API");
  Py_DECREF(mod);
  if (capsule == nullptr) return -1;
  if (!PyCapsule_CheckExact(capsule)) {
    Py_DECREF(capsule);
    PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is not PyCapsule object");
    return -1;
  }
  PyArray_API = static_cast<void**>(PyCapsule_GetPointer(capsule, nullptr));
  Py_DECREF(capsule);
  if (PyArray_API == nullptr) return -1;
  PyArray_RUNTIME_VERSION = static_cast<int>(PyArray_GetNDArrayCFeatureVersion());
  g_numpy_ready = true;
  return 0;
}

bool is_series(PyObject* obj) {
  if (ensure_numpy() != 0) {
    PyErr_Clear();
    ORVIK_ASSERT(false, "could not load the NumPy array interface");
  }
  if (!PyArray_Check(obj)) return false;
  auto* arr = reinterpret_cast<PyArrayObject*>(obj);
  return PyArray_NDIM(arr) == 1 && PyArray_TYPE(arr) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(arr);
}

std::string type_description(PyObject* obj) {
  std::string name;
  if (ensure_numpy() == 0 && PyArray_CheckExact(obj)) {
    name = "numpy.ndarray";
  } else {
    PyErr_Clear();
    PyObject* qual = PyType_GetQualName(Py_TYPE(obj));
    const char* text = qual != nullptr ? PyUnicode_AsUTF8(qual) : nullptr;
    name = text != nullptr ? text : Py_TYPE(obj)->tp_name;
    Py_XDECREF(qual);
  }
  if (g_numpy_ready && PyArray_Check(obj)) {
    auto* arr = reinterpret_cast<PyArrayObject*>(obj);
    PyObject* dtype = PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(arr)));
    const char* text = dtype != nullptr ? PyUnicode_AsUTF8(dtype) : nullptr;
    name.append("[").append(text != nullptr ? text : "?").append(", ndim=").append(std::to_string(PyArray_NDIM(arr)))
        .append("]");
    Py_XDECREF(dtype);
  }
  PyErr_Clear();
  return name;
}

std::string series_refusal(PyObject* obj) {
  // Appended rather than chained with +: GCC 12 with a precompiled <string>
  // warns falsely (-Warray-bounds) on the moves of the chained temporaries.
  if (obj == Py_None) return std::string("'None' is not an instance of '").append(kArrayType).append("'");
  std::string reason = "'";
  reason.append(type_description(obj)).append("' object is not an instance of '").append(kArrayType).append("'");
  return reason;
}

bool view(PyObject* array, std::span<const double>& out) {
  auto* arr = reinterpret_cast<PyArrayObject*>(array);
  const npy_intp n = PyArray_SIZE(arr);
  if (n == 0) {
    out = {};
    return true;
  }
  const void* data = PyArray_DATA(arr);
  const bool contiguous = PyArray_IS_C_CONTIGUOUS(arr) || PyArray_IS_F_CONTIGUOUS(arr);
  const bool aligned = PyArray_ISALIGNED(arr) && reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0;
  if (!contiguous || !aligned || data == nullptr) return false;
  out = std::span<const double>(static_cast<const double*>(data), static_cast<std::size_t>(n));
  return true;
}

bool view_plain_series(PyObject* obj, std::span<const double>& out) {
  if (!g_numpy_ready || !PyArray_CheckExact(obj)) return false;
  auto* arr = reinterpret_cast<PyArrayObject*>(obj);
  return PyArray_NDIM(arr) == 1 && PyArray_TYPE(arr) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(arr) && view(obj, out);
}

bool is_numpy_bool(PyObject* obj) {
  if (ensure_numpy() != 0) {
    PyErr_Clear();
    return false;
  }
  return PyArray_IsScalar(obj, Bool);
}

namespace {

// The base object of output arrays: it owns the memory they show and frees it
// when they, and every view onto them, are gone. Short series (a streaming
// call's few bars) are copied into cells held in place after the object, all
// the lines of a call in one owner, so that a call's output memory is one
// small-object allocation and its vectors are freed at once; a longer series
// keeps its vector's storage, not copied, in an owner of its own.
struct ArrayOwner {
  PyObject_VAR_HEAD              // ob_size: the number of cells held in place
  indicator_types::Line storage;  // the series when it is not held in place
};
static_assert(sizeof(ArrayOwner) % alignof(double) == 0);

// Up to this many cells are held in place: the copy costs less than the
// allocations it saves, and owner and cells stay within the interpreter's
// small-object allocator (blocks of up to 512 bytes).
constexpr std::size_t kInPlaceCells = (512 - sizeof(ArrayOwner)) / sizeof(double);

double* cells_of(ArrayOwner* owner) {
  return reinterpret_cast<double*>(reinterpret_cast<char*>(owner) + sizeof(ArrayOwner));
}

void owner_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<ArrayOwner*>(self)->storage.~vector();
  PyObject_Free(self);
  Py_DECREF(type);
}

// Created once per process, like the state classes' types.
PyTypeObject* owner_type() {
  static PyTypeObject* type = [] {
    PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(owner_dealloc)}, {0, nullptr}};
    PyType_Spec spec = {"orvik.ArrayOwner", static_cast<int>(sizeof(ArrayOwner)), static_cast<int>(sizeof(double)),
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  }();
  ORVIK_ASSERT(type != nullptr, "could not create the array owner type");
  return type;
}

// An owner with `cells` cells in place and an empty vector, held by the
// reference it is made with.
struct Owner {
  ArrayOwner* p;
  explicit Owner(std::size_t cells)
      : p(PyObject_NewVar(ArrayOwner, owner_type(), static_cast<Py_ssize_t>(cells))) {
    ORVIK_ASSERT(p != nullptr, "could not create an array owner");
    new (&p->storage) indicator_types::Line();
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { Py_DECREF(p); }
};

// A one-dimensional array of `n` values at `data`, which `owner` owns; the
// array takes a reference to the owner.
PyObject* array_over(double* data, std::size_t n, ArrayOwner* owner) {
  static PyArray_Descr* const float64 = PyArray_DescrFromType(NPY_DOUBLE);  // built in: lives as long as NumPy
  npy_intp dims[1] = {static_cast<npy_intp>(n)};
  Py_INCREF(float64);  // taken over by the new array
  PyObject* array = PyArray_NewFromDescr(&PyArray_Type, float64, 1, dims, nullptr, data, NPY_ARRAY_CARRAY, nullptr);
  ORVIK_ASSERT(array != nullptr, "could not create an output array");
  // The array takes over this owner reference (even when refused), so the
  // memory lives exactly as long as the array and every view onto it.
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), Py_NewRef(reinterpret_cast<PyObject*>(owner))) !=
      0) {
    Py_DECREF(array);
    ORVIK_ASSERT(false, "could not set the array owner");
  }
  return array;
}

}  // namespace

void lines_to_arrays(std::span<indicator_types::Line> lines, PyObject* list) {
  ORVIK_ASSERT(ensure_numpy() == 0, "could not load the NumPy array interface");
  std::size_t cells = 0;
  for (const auto& line : lines) cells += line.size();
  Py_ssize_t slot = 0;
  if (cells <= kInPlaceCells) {
    // One owner for every line, each line's cells after the previous one's;
    // a line with no value yet is an empty array at its place.
    Owner owner(cells);
    double* at = cells_of(owner.p);
    for (auto& line : lines) {
      if (!line.empty()) std::memcpy(at, line.data(), line.size() * sizeof(double));
      PyList_SET_ITEM(list, slot++, array_over(at, line.size(), owner.p));
      at += line.size();
      indicator_types::Line().swap(line);
    }
    return;
  }
  for (auto& line : lines) {
    const std::size_t n = line.size();
    Owner owner(n <= kInPlaceCells ? n : 0);
    double* data;
    if (n <= kInPlaceCells) {
      data = cells_of(owner.p);
      if (n > 0) std::memcpy(data, line.data(), n * sizeof(double));
      indicator_types::Line().swap(line);
    } else {
      owner.p->storage = std::move(line);
      data = owner.p->storage.data();
    }
    PyList_SET_ITEM(list, slot++, array_over(data, n, owner.p));
  }
}

}  // namespace orvik::python::bridge
