#include "bridge/numpy_bridge.hpp"

#define PY_ARRAY_UNIQUE_SYMBOL orvik_ARRAY_API
#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "fault.hpp"

namespace orvik::python::bridge {

namespace {

bool g_numpy_ready = false;

// Our read borrows, by data address. Only this extension takes borrows through
// this table and it never borrows for writing, so a read borrow cannot be
// refused; the table still keeps an honest count for every address.
std::mutex g_borrow_mutex;
std::unordered_map<const void*, std::size_t>& borrow_table() {
  static auto* table = new std::unordered_map<const void*, std::size_t>();
  return *table;
}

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

int ensure_numpy() {
  if (g_numpy_ready) return 0;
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

Borrows::~Borrows() {
  {
    std::lock_guard<std::mutex> lock(g_borrow_mutex);
    auto& table = borrow_table();
    for (PyObject* a : arrays_) {
      const void* key = PyArray_DATA(reinterpret_cast<PyArrayObject*>(a));
      auto it = table.find(key);
      if (it != table.end() && --it->second == 0) table.erase(it);
    }
  }
  for (PyObject* a : arrays_) Py_DECREF(a);
}

void Borrows::add(PyObject* array) {
  Py_INCREF(array);
  arrays_.push_back(array);
  std::lock_guard<std::mutex> lock(g_borrow_mutex);
  ++borrow_table()[PyArray_DATA(reinterpret_cast<PyArrayObject*>(array))];
}

bool is_series(PyObject* obj, std::string& reason) {
  if (ensure_numpy() != 0) {
    PyErr_Clear();
    ORVIK_ASSERT(false, "could not load the NumPy array interface");
  }
  if (PyArray_Check(obj)) {
    auto* arr = reinterpret_cast<PyArrayObject*>(obj);
    if (PyArray_NDIM(arr) == 1 && PyArray_TYPE(arr) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(arr)) return true;
  }
  if (obj == Py_None) {
    reason = std::string("'None' is not an instance of '") + kArrayType + "'";
    return false;
  }
  PyObject* qual = PyType_GetQualName(Py_TYPE(obj));
  const char* name = qual != nullptr ? PyUnicode_AsUTF8(qual) : nullptr;
  reason = std::string("'") + (name != nullptr ? name : Py_TYPE(obj)->tp_name) + "' object is not an instance of '" +
           kArrayType + "'";
  Py_XDECREF(qual);
  PyErr_Clear();
  return false;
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

bool is_numpy_bool(PyObject* obj) {
  if (ensure_numpy() != 0) {
    PyErr_Clear();
    return false;
  }
  return PyArray_IsScalar(obj, Bool);
}

namespace {

constexpr const char* kOwnerName = "orvik.array_owner";

void free_owner(PyObject* capsule) {
  delete static_cast<std::vector<double>*>(PyCapsule_GetPointer(capsule, kOwnerName));
}

}  // namespace

PyObject* vector_to_array(std::vector<double>&& v) {
  ORVIK_ASSERT(ensure_numpy() == 0, "could not load the NumPy array interface");
  auto* storage = new std::vector<double>(std::move(v));
  PyObject* owner = PyCapsule_New(storage, kOwnerName, free_owner);
  if (owner == nullptr) {
    delete storage;
    ORVIK_ASSERT(false, "could not create an array owner");
  }
  npy_intp dims[1] = {static_cast<npy_intp>(storage->size())};
  PyObject* array = PyArray_SimpleNewFromData(1, dims, NPY_DOUBLE, storage->data());
  if (array == nullptr) {
    Py_DECREF(owner);
    ORVIK_ASSERT(false, "could not create an output array");
  }
  // The array takes over the owner reference, so the storage lives exactly as
  // long as the array and every view onto it.
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), owner) != 0) {
    Py_DECREF(array);
    ORVIK_ASSERT(false, "could not set the array owner");
  }
  return array;
}

}  // namespace orvik::python::bridge
