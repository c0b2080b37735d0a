/*
 * Turns the raw arguments of a Python call into arrays, numbers and flags, or refuses them with a
 * Python exception set. bind first sorts positional and keyword arguments into slots; the
 * converters then walk a sequence item by item, keep the leading items their position can use and
 * still check the rest. The nested converters run the flat ones once per outer item and record how
 * many entries each kept item held. plain_series_call is a shortcut tried on the simplest shape,
 * and its false means "not this shape" rather than a refusal.
 */
#include "binding/args.hpp"

#include <algorithm>
#include <cstring>

namespace orvik::python::binding {

namespace {

// The refusal of a str where a list is expected: a str is a sequence of
// characters, never meant as a list of arrays, numbers or flags.
constexpr const char* kStrAsList = "'str' object is not accepted as a list";

std::string not_instance(PyObject* obj, const char* expected) {
  if (obj == Py_None) return std::string("'None' is not an instance of '") + expected + "'";
  return "'" + bridge::type_description(obj) + "' object is not an instance of '" + expected + "'";
}

// The constant false lets a caller set the error and leave in one return statement.
bool refuse(const char* arg, const std::string& reason) {
  PyErr_Format(PyExc_TypeError, "argument '%s': %s", arg, reason.c_str());
  return false;
}

// Wraps a pending conversion error: a TypeError gets the argument's name,
// any other error passes unchanged.
bool rewrap_pending(const char* arg) {
  // Needs a pending exception, so call it only straight after a Python API call has failed.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  // Takes the exception out of the error indicator, because PyObject_Str may run Python code and
  // must not be called with an error pending. If that str() fails, its own error is the one left
  // set.
  PyObject* exc = PyErr_GetRaisedException();
  PyObject* text = PyObject_Str(exc);
  Py_DECREF(exc);
  if (text == nullptr) return false;
  PyErr_Format(PyExc_TypeError, "argument '%s': %U", arg, text);
  Py_DECREF(text);
  return false;
}

// Checks that `obj` may be taken as a list (a str is refused) and gets its
// reported length; a length past kMaxItems is refused with the position's
// count error before any item is read.
bool as_sequence(const Descriptor& d, const Position& pos, PyObject* obj, std::size_t at, Py_ssize_t& n) {
  // Must come before the sequence test, which a str would pass.
  if (PyUnicode_Check(obj)) return refuse(pos.arg, kStrAsList);
  // The size macros are used for the exact types only. A subclass can define its own __len__, so
  // it goes through PySequence_Size, which may run Python code and fail with -1.
  if (PyList_CheckExact(obj)) n = PyList_GET_SIZE(obj);
  else if (PyTuple_CheckExact(obj)) n = PyTuple_GET_SIZE(obj);
  else if (!PySequence_Check(obj)) return refuse(pos.arg, not_instance(obj, "Sequence"));
  else n = PySequence_Size(obj);
  if (n < 0) return rewrap_pending(pos.arg);
  // The cast relies on the negative case having returned already; otherwise -1 would become a huge
  // count.
  if (static_cast<std::size_t>(n) > kMaxItems) {
    pos.too_many(d, static_cast<std::size_t>(n), at);
    return false;
  }
  return true;
}

// A keep rule for items that are checked but not stored. It is a plain function because
// Position::keep is a function pointer.
std::size_t keep_none(const Descriptor&) { return 0; }

// Item i of a sequence as a new reference, or nullptr with the error set. A
// list may have shrunk while earlier items were converted (Python code can
// run then); past its end the generic lookup raises the usual IndexError.
PyObject* item_at(PyObject* seq, Py_ssize_t i) {
  // The new reference keeps the item alive even if the list drops it while it is being converted.
  if (PyList_CheckExact(seq) && i < PyList_GET_SIZE(seq)) return Py_NewRef(PyList_GET_ITEM(seq, i));
  if (PyTuple_CheckExact(seq)) return Py_NewRef(PyTuple_GET_ITEM(seq, i));  // its length is fixed
  return PySequence_GetItem(seq, i);
}

// Quotes and joins names as Python does: two give 'a' and 'b', three give 'a', 'b', and 'c'.
std::string join_names(const std::vector<const char*>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() == 2) s += " and ";
      else if (i + 1 == names.size()) s += ", and ";
      else s += ", ";
    }
    s += "'";
    s += names[i];
    s += "'";
  }
  return s;
}

}  // namespace

// Follows the vectorcall layout: args holds nargs positional values, then one value per name in
// kwnames. Because out receives borrowed references, the caller's arguments must outlive their
// use.
bool bind(const char* fname, std::initializer_list<const char*> params, std::size_t required, PyObject* const* args,
          Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  const std::size_t n = params.size();
  const auto* names = params.begin();
  if (kwnames == nullptr && static_cast<std::size_t>(nargs) >= required && static_cast<std::size_t>(nargs) <= n) {
    // The usual call: positional arguments only, all required ones given.
    for (std::size_t i = 0; i < n; ++i) out[i] = i < static_cast<std::size_t>(nargs) ? args[i] : nullptr;
    return true;
  }
  // Cleared first, since a non-null slot is what marks a parameter as already given in the
  // duplicate check below.
  for (std::size_t i = 0; i < n; ++i) out[i] = nullptr;
  if (static_cast<std::size_t>(nargs) > n) {
    const char* verb = nargs == 1 ? "was" : "were";
    if (required == n)
      PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given", fname, n, nargs, verb);
    else
      PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zd %s given", fname,
                   required, n, nargs, verb);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // Returns null with an error set when the name cannot be encoded as UTF-8, for example with a
    // lone surrogate; that error is passed on as it is.
    const char* kname = PyUnicode_AsUTF8(key);
    if (kname == nullptr) return false;
    // n is no valid slot, so it stands for "no such parameter".
    std::size_t slot = n;
    for (std::size_t i = 0; i < n; ++i)
      if (std::strcmp(names[i], kname) == 0) slot = i;
    if (slot == n) {
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%s'", fname, kname);
      return false;
    }
    if (out[slot] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", fname, kname);
      return false;
    }
    // Keyword values follow the positional ones: with nargs = 2, the second keyword (k = 1) is
    // read from args[3].
    out[slot] = args[nargs + k];
  }
  std::vector<const char*> missing;
  // Only the leading required slots are checked; an absent optional one stays nullptr for the
  // caller to interpret.
  for (std::size_t i = 0; i < required; ++i)
    if (out[i] == nullptr) missing.push_back(names[i]);
  if (!missing.empty()) {
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional argument%s: %s", fname, missing.size(),
                 missing.size() == 1 ? "" : "s", join_names(missing).c_str());
    return false;
  }
  return true;
}

// With a list of 5 and a keep of 3, three arrays are appended and count becomes 5, so the caller
// can still see the surplus. count is written only on success, while arrays may already hold
// earlier items when a later one is refused.
bool convert_inputs(const Descriptor& d, const Position& pos, PyObject* obj, std::size_t at,
                    bridge::Borrows& borrows, Arrays& arrays, std::size_t& count) {
  Py_ssize_t n = 0;
  if (!as_sequence(d, pos, obj, at, n)) return false;
  const std::size_t keep = pos.keep(d);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = item_at(obj, i);
    if (item == nullptr) return rewrap_pending(pos.arg);
    if (!bridge::is_series(item)) {
      // The reason is built before the reference is released, as that may be the last one to the
      // item.
      const std::string reason = bridge::series_refusal(item);
      Py_DECREF(item);
      return refuse(pos.arg, reason);
    }
    if (static_cast<std::size_t>(i) < keep) {
      borrows.add(item);  // the borrow keeps its own reference
      arrays.push_back(item);
    }
    Py_DECREF(item);
  }
  count = static_cast<std::size_t>(n);
  return true;
}

// Flattens the nested list: two kept assets of 3 and 2 arrays add five entries to arrays and {3,
// 2} to counts. n_assets is the full outer length, so it can exceed the number of entries in
// counts.
bool convert_asset_inputs(const Descriptor& d, const Position& outer, const Position& inner, PyObject* obj,
                          bridge::Borrows& borrows, Arrays& arrays, Counts& counts, std::size_t& n_assets) {
  Py_ssize_t n = 0;
  if (!as_sequence(d, outer, obj, 0, n)) return false;
  const std::size_t keep = outer.keep(d);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = item_at(obj, i);
    if (item == nullptr) return rewrap_pending(outer.arg);
    const auto at = static_cast<std::size_t>(i);
    std::size_t count = 0;
    bool ok;
    if (at < keep) {
      ok = convert_inputs(d, inner, item, at, borrows, arrays, count);
      if (ok) counts.push_back(count);
    } else {
      // Checked like the kept ones, so that the first malformed item is
      // reported wherever it is; nothing of it is kept.
      const Position checked = {inner.arg, keep_none, inner.too_many};
      // The inner count error is kept in `checked`, so an overlong inner list is still refused
      // with its own message.
      ok = convert_inputs(d, checked, item, at, borrows, arrays, count);
    }
    // The inner list can go now even if it was made on the fly, because the borrows hold the kept
    // arrays themselves.
    Py_DECREF(item);
    if (!ok) return false;
  }
  n_assets = static_cast<std::size_t>(n);
  return true;
}

bool convert_options(const Descriptor& d, const Position& pos, PyObject* obj, std::size_t at, Doubles& options,
                     std::size_t& count) {
  Py_ssize_t n = 0;
  if (!as_sequence(d, pos, obj, at, n)) return false;
  const std::size_t keep = pos.keep(d);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = item_at(obj, i);
    if (item == nullptr) return rewrap_pending(pos.arg);
    double v = PyFloat_AsDouble(item);
    Py_DECREF(item);
    // -1.0 is both a valid number and the API's failure value, so only a pending error tells the
    // two apart.
    if (v == -1.0 && PyErr_Occurred()) return rewrap_pending(pos.arg);
    if (static_cast<std::size_t>(i) < keep) options.push_back(v);
  }
  count = static_cast<std::size_t>(n);
  return true;
}

// Option sets of 2 and 3 values, both kept, give five numbers in options and {2, 3} in counts; the
// boundaries between sets exist only in counts.
bool convert_option_sets(const Descriptor& d, const Position& outer, const Position& inner, PyObject* obj,
                         Doubles& options, Counts& counts, std::size_t& n_sets) {
  Py_ssize_t n = 0;
  if (!as_sequence(d, outer, obj, 0, n)) return false;
  const std::size_t keep = outer.keep(d);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = item_at(obj, i);
    if (item == nullptr) return rewrap_pending(outer.arg);
    const auto at = static_cast<std::size_t>(i);
    std::size_t count = 0;
    bool ok;
    if (at < keep) {
      ok = convert_options(d, inner, item, at, options, count);
      if (ok) counts.push_back(count);
    } else {
      const Position checked = {inner.arg, keep_none, inner.too_many};
      ok = convert_options(d, checked, item, at, options, count);
    }
    Py_DECREF(item);
    if (!ok) return false;
  }
  n_sets = static_cast<std::size_t>(n);
  return true;
}

// None leaves present false, whereas an empty list gives present true with size 0, so the two stay
// distinguishable.
bool convert_flags(const Descriptor& d, const Position& pos, PyObject* obj, Flags& flags) {
  flags.present = false;
  flags.size = 0;
  if (obj == nullptr || obj == Py_None) return true;
  Py_ssize_t n = 0;
  if (!as_sequence(d, pos, obj, 0, n)) return false;
  flags.present = true;
  // Capped by kMaxFlags as well, because flags.data is a fixed array that the loop writes without
  // a further bound check.
  const std::size_t keep = std::min(pos.keep(d), kMaxFlags);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = item_at(obj, i);
    if (item == nullptr) return rewrap_pending(pos.arg);
    bool value = false;
    bool ok = true;
    // Truthiness is not enough: an int 1 is refused, and only Python and numpy booleans pass.
    if (PyBool_Check(item)) value = item == Py_True;
    else if (bridge::is_numpy_bool(item)) value = PyObject_IsTrue(item) == 1;
    else ok = refuse(pos.arg, not_instance(item, "bool"));
    Py_DECREF(item);
    if (!ok) return false;
    if (flags.size < keep) flags.data[flags.size++] = value;
  }
  return true;
}

// Flags are read before any view is made, so a mismatch there leaves views untouched. A refused
// input may leave spans of the earlier inputs in views and flags already filled.
bool plain_series_call(const Descriptor& d, PyObject* inputs, PyObject* optional_outputs,
                       SmallVec<std::span<const double>, 16>& views, Flags& flags) {
  if (!PyList_CheckExact(inputs) || static_cast<std::size_t>(PyList_GET_SIZE(inputs)) != d.n_inputs) return false;
  flags.present = false;
  flags.size = 0;
  if (optional_outputs != nullptr && optional_outputs != Py_None) {
    if (!PyList_CheckExact(optional_outputs)) return false;
    const Py_ssize_t n = PyList_GET_SIZE(optional_outputs);
    if (static_cast<std::size_t>(n) > kMaxFlags) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PyList_GET_ITEM(optional_outputs, i);
      // True and False are singletons, so identity settles it without running Python code; a numpy
      // bool falls through to the general conversion.
      if (item != Py_True && item != Py_False) return false;
      flags.data[flags.size++] = item == Py_True;
    }
    flags.present = true;
  }
  for (std::size_t i = 0; i < d.n_inputs; ++i) {
    std::span<const double> v;
    if (!bridge::view_plain_series(PyList_GET_ITEM(inputs, static_cast<Py_ssize_t>(i)), v)) return false;
    views.push_back(v);
  }
  return true;
}

bool convert_str_dict(const char* arg, PyObject* obj, std::map<std::string, std::string>& out) {
  if (!PyDict_Check(obj)) return refuse(arg, not_instance(obj, "dict"));
  PyObject *key, *value;
  Py_ssize_t pos = 0;
  // PyDict_Next lends key and value without new references and requires that the dict keep its
  // size during the loop, so nothing in the body may alter it.
  while (PyDict_Next(obj, &pos, &key, &value)) {
    if (!PyUnicode_Check(key)) return refuse(arg, not_instance(key, "str"));
    if (!PyUnicode_Check(value)) return refuse(arg, not_instance(value, "str"));
    Py_ssize_t klen = 0, vlen = 0;
    const char* k = PyUnicode_AsUTF8AndSize(key, &klen);
    if (k == nullptr) return rewrap_pending(arg);
    const char* v = PyUnicode_AsUTF8AndSize(value, &vlen);
    if (v == nullptr) return rewrap_pending(arg);
    // Copied with explicit lengths, so text containing a NUL character is not cut short. Entries
    // already in out stay unless a key matches.
    out[std::string(k, static_cast<std::size_t>(klen))] = std::string(v, static_cast<std::size_t>(vlen));
  }
  return true;
}

// The spans point into the arrays' own memory and hold no reference, so the arrays must outlive
// views. Their order follows arrays, which lets the counts gathered earlier still mark off each
// asset.
bool view_arrays(std::span<PyObject* const> arrays, SmallVec<std::span<const double>, 16>& views) {
  for (PyObject* a : arrays) {
    std::span<const double> v;
    if (!bridge::view(a, v)) {
      PyErr_SetString(PyExc_TypeError, "The given array is not contiguous or is misaligned.");
      return false;
    }
    views.push_back(v);
  }
  return true;
}

}  // namespace orvik::python::binding
