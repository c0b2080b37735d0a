#pragma once
#include <Python.h>

namespace orvik::python::bulk_register {

struct RegistryRow {
  const char* name;
  int (*register_module)(PyObject* parent);  // 0 on success, -1 with the error set
};

// Terminated by a row of nulls.
extern const RegistryRow kRegistry[];

int register_all_indicator_modules(PyObject* indicators);

}  // namespace orvik::python::bulk_register
