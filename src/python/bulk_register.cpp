/*
 * Runs each registry row's function in table order up to the null-named terminator, stopping with
 * -1 at the first failure.
 */
#include "bulk_register.hpp"

namespace orvik::python::bulk_register {

int register_all_indicator_modules(PyObject* indicators) {
  for (const RegistryRow* row = kRegistry; row->name != nullptr; ++row)
    if (row->register_module(indicators) != 0) return -1;
  return 0;
}

}  // namespace orvik::python::bulk_register
