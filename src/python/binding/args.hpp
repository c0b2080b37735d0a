#pragma once
// Argument binding by position and keyword, and the conversions of `inputs`,
// `options`, `optional_outputs` and `state`, with the exact refusal texts.
// Every function returns false with a Python error set on refusal.
#include <Python.h>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/numpy_bridge.hpp"
#include "indicator_types.hpp"

namespace orvik::python::binding {

// Binds the fast-call arguments to `params`, the first `required` of which
// must be given. `fname` is the function's name with its parentheses, as the
// messages show it. `out[i]` is a borrowed reference or nullptr when absent.
bool bind(const char* fname, std::initializer_list<const char*> params, std::size_t required, PyObject* const* args,
          Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

// Input arrays of one series set, borrowed for the call.
bool convert_inputs(const char* arg, PyObject* obj, bridge::Borrows& borrows, std::vector<PyObject*>& arrays);
// A list of series sets (one per asset).
bool convert_asset_inputs(const char* arg, PyObject* obj, bridge::Borrows& borrows,
                          std::vector<std::vector<PyObject*>>& assets);
bool convert_options(const char* arg, PyObject* obj, std::vector<double>& options);
bool convert_option_sets(const char* arg, PyObject* obj, std::vector<std::vector<double>>& sets);

// optional_outputs: None (or absent) selects nothing.
struct Flags {
  bool present = false;
  std::unique_ptr<bool[]> data;
  std::size_t size = 0;
  indicator_types::OptionalOutputs get() const {
    if (!present) return std::nullopt;
    return std::span<const bool>(data.get(), size);
  }
};
bool convert_flags(const char* arg, PyObject* obj, Flags& flags);

// A dict whose keys and values are all str.
bool convert_str_dict(const char* arg, PyObject* obj, std::map<std::string, std::string>& out);

// Views the arrays as spans; TypeError "The given array is not contiguous or
// is misaligned." at the first that cannot be viewed.
bool view_arrays(const std::vector<PyObject*>& arrays, std::vector<std::span<const double>>& views);

}  // namespace orvik::python::binding
