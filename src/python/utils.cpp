/*
 * Turns description records into Python dicts and output series into lists of arrays. The dict
 * half returns nullptr when a Python call fails, and passes each value through one helper that
 * consumes it, so a failed creation and a failed insertion end the chain alike. The array half
 * compacts the series to the selected lines before sizing the list, and passes C++ exceptions on
 * after releasing that list. The batch form repeats this for each lane.
 */
#include "utils.hpp"

#include "bridge/numpy_bridge.hpp"
#include "fault.hpp"

namespace orvik::python::utils {

namespace {

PyObject* str_list(const std::vector<const char*>& names) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(names.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < names.size(); ++i) {
    PyObject* s = PyUnicode_FromString(names[i]);
    if (s == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    // Takes over the reference to `s`, so only the list needs releasing if a later name fails.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), s);
  }
  return list;
}

// Inserts `value` (a new reference, consumed) under `key`.
bool put(PyObject* dict, const char* key, PyObject* value) {
  // A null value is a creation that failed, which lets callers nest the creating call in the
  // argument.
  if (value == nullptr) return false;
  int rc = PyDict_SetItemString(dict, key, value);
  // The dict holds its own reference, so this one is dropped whether or not the insertion worked.
  Py_DECREF(value);
  return rc == 0;
}

PyObject* str_of(std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }

PyObject* group_to_pydict(const binding::DisplayGroup& g) {
  PyObject* d = PyDict_New();
  if (d == nullptr) return nullptr;
  // A group without an offset still gets the key, with None; the new reference is there for `put`
  // to consume.
  PyObject* offset = g.offset != nullptr ? PyUnicode_FromString(g.offset) : Py_NewRef(Py_None);
  if (!put(d, "id", PyUnicode_FromString(g.id)) || !put(d, "label", PyUnicode_FromString(g.label)) ||
      !put(d, "display_type", str_of(types::name(g.display_type))) || !put(d, "outputs", str_list(g.outputs)) ||
      !put(d, "offset", offset)) {
    Py_DECREF(d);
    return nullptr;
  }
  return d;
}

}  // namespace

PyObject* info_to_pydict(const binding::IndicatorInfo& info) {
  PyObject* d = PyDict_New();
  if (d == nullptr) return nullptr;
  bool ok = put(d, "name", PyUnicode_FromString(info.name)) && put(d, "full_name", PyUnicode_FromString(info.full_name)) &&
            put(d, "indicator_type", str_of(types::name(info.indicator_type))) &&
            put(d, "inputs", str_list(info.inputs)) && put(d, "options", str_list(info.options)) &&
            put(d, "outputs", str_list(info.outputs)) && put(d, "optional_outputs", str_list(info.optional_outputs));
  if (ok) {
    PyObject* groups = PyList_New(0);
    ok = groups != nullptr;
    for (std::size_t i = 0; ok && i < info.display_groups.size(); ++i) {
      PyObject* g = group_to_pydict(info.display_groups[i]);
      ok = g != nullptr && PyList_Append(groups, g) == 0;
      // The append took its own reference; `g` is null when the group could not be built.
      Py_XDECREF(g);
    }
    // `put` consumes `groups` even when it fails, so it is released here only if `put` was not
    // reached.
    if (ok) ok = put(d, "display_groups", groups);
    else Py_XDECREF(groups);
  }
  if (!ok) {
    Py_DECREF(d);
    return nullptr;
  }
  return d;
}

namespace {

// Keeps the selected lines, in order, at the front of `outputs` and drops the
// rest: a line the core left out (a result shorter than the selection's lines)
// is an empty one, and an unselected line is absent whatever it holds.
void keep_selected(indicator_types::Outputs& outputs, const Selection& selection) {
  const std::size_t total = selection.always + selection.flagged;
  if (outputs.size() < total) outputs.resize(total);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (i >= selection.always) {
      const std::size_t j = i - selection.always;
      const std::size_t flag = selection.flag_of != nullptr ? selection.flag_of[j] : j;
      if (!indicator_types::selected(selection.flags, flag)) continue;
    }
    if (kept != i) outputs[kept] = std::move(outputs[i]);
    ++kept;
  }
  outputs.resize(kept);
}

}  // namespace

PyObject* vecs_to_pyarrays(indicator_types::Outputs&& outputs, const Selection& selection) {
  keep_selected(outputs, selection);
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(outputs.size()));
  ORVIK_ASSERT(list != nullptr, "could not allocate the output list");
  try {
    bridge::lines_to_arrays(outputs, list);
  } catch (...) {
    Py_DECREF(list);  // the slots not yet filled are null, which the list allows
    throw;
  }
  return list;
}

PyObject* simd_vecs_to_pyarrays(std::vector<indicator_types::Outputs>&& lanes, const Selection& selection) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(lanes.size()));
  ORVIK_ASSERT(list != nullptr, "could not allocate the output list");
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    PyObject* lane = nullptr;
    try {
      lane = vecs_to_pyarrays(std::move(lanes[i]), selection);
    } catch (...) {
      // Frees the lists of the earlier lanes too, since the outer list owns them.
      Py_DECREF(list);
      throw;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), lane);
  }
  return list;
}

}  // namespace orvik::python::utils
