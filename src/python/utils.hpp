#pragma once
// Conversions every submodule shares: description records to info() dicts,
// output series to NumPy arrays.
#include <Python.h>

#include <vector>

#include "binding/descriptor.hpp"

namespace orvik::python::utils {

// A new dict in the fixed key order, or nullptr with the error set.
PyObject* info_to_pydict(const binding::IndicatorInfo& info);

// A list with one array per non-empty series, in order; takes the series over.
PyObject* vecs_to_pyarrays(indicator_types::Outputs&& outputs);

// Per lane, the lane's list of arrays.
PyObject* simd_vecs_to_pyarrays(std::vector<indicator_types::Outputs>&& lanes);

}  // namespace orvik::python::utils
