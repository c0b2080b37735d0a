// The one generic builder of indicator submodules and state classes.
#include <Python.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "binding/args.hpp"
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "frame.hpp"
#include "utils.hpp"

namespace orvik::python::binding {

namespace {


// Replaces every "{}" of `fmt` in turn by the next argument.
std::string format(std::string_view fmt, std::initializer_list<std::string> args) {
  std::string out;
  auto it = args.begin();
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '{' && i + 1 < fmt.size() && fmt[i + 1] == '}' && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

std::string num(std::size_t n) { return std::to_string(n); }

PyObject* fail_with(PyObject* type, const std::string& msg) {
  PyErr_SetString(type, msg.c_str());
  return nullptr;
}

// A RuntimeError naming the error kind (the second wording and the batch forms).
PyObject* fail_kind(const char* fmt, types::IndicatorError e) {
  return fail_with(PyExc_RuntimeError, format(fmt, {std::string(types::name(e))}));
}

PyObject* input_count_error(const Descriptor& d, std::size_t given) {
  if (d.wording == Wording::A)
    return fail_with(PyExc_ValueError,
                     format(std::string(d.label) + " requires {} input arrays, got {}", {num(d.n_inputs), num(given)}));
  return fail_with(PyExc_ValueError, format("Expected {} inputs, got {}", {num(d.n_inputs), num(given)}));
}

PyObject* option_count_error(const char* replacement, std::size_t expected, std::size_t given) {
  if (replacement != nullptr) return fail_with(PyExc_ValueError, format(replacement, {num(expected), num(given)}));
  return fail_with(PyExc_ValueError, format("Expected {} options, got {}", {num(expected), num(given)}));
}

// ------------------------------------------------------- argument positions
// What each argument position can use and the count error that refuses a
// sequence far longer than that (args.hpp).

std::size_t keep_inputs(const Descriptor& d) { return d.n_inputs; }
std::size_t keep_options(const Descriptor& d) { return d.n_options; }
std::size_t keep_min_data_options(const Descriptor& d) { return std::max(d.n_options, d.min_data_reads); }
std::size_t keep_lanes(const Descriptor&) { return 16; }
std::size_t keep_flags(const Descriptor&) { return kMaxFlags; }

const Position kInputs = {"inputs", keep_inputs,
                          [](const Descriptor& d, std::size_t n, std::size_t) { input_count_error(d, n); }};
const Position kOptions = {"options", keep_options, [](const Descriptor& d, std::size_t n, std::size_t) {
                             option_count_error(d.option_count_message, d.n_options, n);
                           }};
const Position kFlags = {"optional_outputs", keep_flags, [](const Descriptor&, std::size_t n, std::size_t) {
                           fail_with(PyExc_ValueError, format("Expected at most {} optional output flags, got {}",
                                                              {num(kMaxItems), num(n)}));
                         }};
const Position kMinDataOptions = {"options", keep_min_data_options,
                                  [](const Descriptor& d, std::size_t n, std::size_t) {
                                    option_count_error(d.min_data_form == MinDataForm::Counted
                                                           ? d.min_data_count_message
                                                           : nullptr,
                                                       d.n_options, n);
                                  }};
const Position kAssets = {"inputs", keep_lanes, [](const Descriptor&, std::size_t n, std::size_t) {
                            fail_with(PyExc_ValueError,
                                      format("SIMD by assets only supports 2, 4, 8, or 16 assets. Got {}", {num(n)}));
                          }};
const Position kAssetInputs = {"inputs", keep_inputs, [](const Descriptor& d, std::size_t n, std::size_t at) {
                                 fail_with(PyExc_ValueError, format("Asset {} expected {} inputs, got {}",
                                                                    {num(at), num(d.n_inputs), num(n)}));
                               }};
const Position kLaneOptions = {"options", keep_options, [](const Descriptor& d, std::size_t n, std::size_t) {
                                 option_count_error(nullptr, d.n_options, n);
                               }};
const Position kLaneInputs = {"inputs", keep_inputs, [](const Descriptor& d, std::size_t n, std::size_t) {
                                fail_with(PyExc_ValueError,
                                          format("Expected {} inputs, got {}", {num(d.n_inputs), num(n)}));
                              }};
const Position kOptionSets = {"options", keep_lanes, [](const Descriptor&, std::size_t n, std::size_t) {
                                fail_with(PyExc_ValueError,
                                          format("SIMD by options only supports 2, 4, 8, or 16 options. Got {}",
                                                 {num(n)}));
                              }};
const Position kOptionSet = {"options", keep_options, [](const Descriptor& d, std::size_t n, std::size_t at) {
                               fail_with(PyExc_ValueError, format("Option set {} expected {} values, got {}",
                                                                  {num(at), num(d.n_options), num(n)}));
                             }};

// ---------------------------------------------------------------- state class

// Per-descriptor objects that must outlive every module built from it.
struct Runtime {
  const Descriptor* desc = nullptr;
  // The state methods' names as the binding messages show them.
  std::string batch_name, setstate_name;
  std::string fn_docs[5];
  PyMethodDef fn_defs[6] = {};
  std::string method_docs[4];
  PyMethodDef method_defs[5] = {};
  std::string type_name;
  PyObject* type = nullptr;
  // The submodules' definition: their state holds the pointer to this
  // Runtime, through which the functions bound to them find the descriptor.
  PyModuleDef module_def = {};
};

struct StateObject {
  PyObject_HEAD
  const Runtime* rt;
  void* state;
  int borrow;  // > 0: shared uses; -1: exclusive use
};

std::unordered_map<const Descriptor*, Runtime*>& runtimes() {
  static auto* map = new std::unordered_map<const Descriptor*, Runtime*>();
  return *map;
}

class SharedUse {
 public:
  explicit SharedUse(StateObject* o) : o_(o) {
    if (o_->borrow < 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      o_ = nullptr;
    } else {
      ++o_->borrow;
    }
  }
  ~SharedUse() {
    if (o_ != nullptr) --o_->borrow;
  }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  StateObject* o_;
};

class ExclusiveUse {
 public:
  explicit ExclusiveUse(StateObject* o) : o_(o) {
    if (o_->borrow != 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      o_ = nullptr;
    } else {
      o_->borrow = -1;
    }
  }
  ~ExclusiveUse() {
    if (o_ != nullptr) o_->borrow = 0;
  }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  StateObject* o_;
};

// The runtime of the class a method belongs to. The interpreter calls a
// method only on instances of its class (its classes have no subclasses), so
// the object's layout is the state object's.
const Runtime& runtime_of_self(PyObject* self) { return *reinterpret_cast<StateObject*>(self)->rt; }

// The object a method was called on, or nullptr with TypeError.
StateObject* checked_self(PyObject* self, const Runtime& rt) {
  if (!PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(rt.type))) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(self)->tp_name,
                 rt.desc->class_name);
    return nullptr;
  }
  return reinterpret_cast<StateObject*>(self);
}

// Wraps a core state in a new object of the descriptor's class; takes the
// state over in every case.
PyObject* wrap_state(const Runtime& rt, void* state) {
  auto* obj = PyObject_New(StateObject, reinterpret_cast<PyTypeObject*>(rt.type));
  if (obj == nullptr) {
    rt.desc->ops->destroy(state);
    return nullptr;
  }
  obj->rt = &rt;
  obj->state = state;
  obj->borrow = 0;
  return reinterpret_cast<PyObject*>(obj);
}

void state_dealloc(PyObject* self) {
  auto* o = reinterpret_cast<StateObject*>(self);
  PyTypeObject* type = Py_TYPE(self);
  if (o->state != nullptr) o->rt->desc->ops->destroy(o->state);
  PyObject_Free(self);
  Py_DECREF(type);
}

PyObject* state_get_info(PyObject* self, PyObject*) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_self(self);
    StateObject* o = checked_self(self, rt);
    if (o == nullptr) return nullptr;
    SharedUse use(o);
    if (!use) return nullptr;
    return PyUnicode_FromString(rt.desc->get_info_text);
  });
}

PyObject* state_repr(PyObject* self) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_self(self);
    StateObject* o = checked_self(self, rt);
    if (o == nullptr) return nullptr;
    SharedUse use(o);
    if (!use) return nullptr;
    return PyUnicode_FromString(rt.desc->repr_text);
  });
}

// The input values of a call, every series counted.
template <class Views>
std::size_t values_in(const Views& views) {
  std::size_t n = 0;
  for (const std::span<const double>& v : views) n += v.size();
  return n;
}

PyObject* state_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_self(self);
    const Descriptor* d = rt.desc;
    PyObject* a[2];
    if (!bind(rt.batch_name.c_str(), {"inputs", "optional_outputs"}, 1, args, nargs, kwnames, a)) return nullptr;
    StateObject* o = checked_self(self, rt);
    if (o == nullptr) return nullptr;
    ExclusiveUse use(o);
    if (!use) return nullptr;
    bridge::Borrows borrows;
    SmallVec<std::span<const double>, 16> views;
    Flags flags;
    if (!plain_series_call(*d, a[0], a[1], views, flags)) {
      views.clear();
      Arrays arrays;
      std::size_t n_arrays = 0;
      if (!convert_inputs(*d, kInputs, a[0], 0, borrows, arrays, n_arrays)) return nullptr;
      if (!convert_flags(*d, kFlags, a[1], flags)) return nullptr;
      if (n_arrays != d->n_inputs) return input_count_error(*d, n_arrays);
      if (!view_arrays(arrays, views)) return nullptr;
    }
    auto r = d->ops->batch(o->state, views, flags.get());
    settle_vector_state();
    give_back_heap(values_in(views));
    if (!r) {
      if (d->wording == Wording::A)
        return fail_with(PyExc_RuntimeError, format("Calculation error: {}", {std::string(types::display(r.error()))}));
      return fail_kind("Indicator calculation failed: {}", r.error());
    }
    return utils::vecs_to_pyarrays(std::move(*r), utils::selection_of(*d, false, flags.get()));
  });
}

PyObject* state_getstate(PyObject* self, PyObject*) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_self(self);
    const Descriptor* d = rt.desc;
    StateObject* o = checked_self(self, rt);
    if (o == nullptr) return nullptr;
    SharedUse use(o);
    if (!use) return nullptr;
    std::string text = d->ops->to_json(o->state);
    PyObject* dict = PyDict_New();
    if (dict == nullptr) return nullptr;
    PyObject* value = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (value == nullptr || PyDict_SetItemString(dict, "inner", value) != 0) {
      Py_XDECREF(value);
      Py_DECREF(dict);
      return nullptr;
    }
    Py_DECREF(value);
    return dict;
  });
}

PyObject* state_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_self(self);
    const Descriptor* d = rt.desc;
    PyObject* a[1];
    if (!bind(rt.setstate_name.c_str(), {"state"}, 1, args, nargs, kwnames, a)) return nullptr;
    StateObject* o = checked_self(self, rt);
    if (o == nullptr) return nullptr;
    ExclusiveUse use(o);
    if (!use) return nullptr;
    std::map<std::string, std::string> dict;
    if (!convert_str_dict("state", a[0], dict)) return nullptr;
    auto it = dict.find("inner");
    if (it == dict.end()) return fail_with(PyExc_ValueError, "Missing 'inner' key in state");
    auto r = d->ops->from_json(it->second);
    if (!r) {
      const char* fmt = d->wording == Wording::A ? "Deserialization error: {}" : "Deserialization failed: {}";
      return fail_with(PyExc_RuntimeError, format(fmt, {r.error()}));
    }
    d->ops->destroy(o->state);
    o->state = *r;
    Py_RETURN_NONE;
  });
}

// ------------------------------------------------------------ module functions

// The runtime of the submodule a function is bound to.
const Runtime& runtime_of_module(PyObject* module) { return **static_cast<Runtime**>(PyModule_GetState(module)); }

// The tuple (a, b); takes both references over in every case.
PyObject* pair(PyObject* a, PyObject* b) {
  PyObject* tuple = PyTuple_New(2);
  if (tuple == nullptr) {
    Py_DECREF(a);
    Py_DECREF(b);
    return nullptr;
  }
  PyTuple_SET_ITEM(tuple, 0, a);
  PyTuple_SET_ITEM(tuple, 1, b);
  return tuple;
}

// Wraps every state of a batch result; frees the ones not yet wrapped on failure.
PyObject* wrap_states(const Runtime& rt, std::vector<void*>& states) {
  const Descriptor& d = *rt.desc;
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(states.size()));
  if (list == nullptr) {
    for (void* s : states) d.ops->destroy(s);
    return nullptr;
  }
  for (std::size_t i = 0; i < states.size(); ++i) {
    PyObject* obj = wrap_state(rt, states[i]);
    states[i] = nullptr;
    if (obj == nullptr) {
      for (std::size_t j = i + 1; j < states.size(); ++j) d.ops->destroy(states[j]);
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), obj);
  }
  return list;
}

PyObject* fn_indicator(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_module(module);
    const Descriptor& d = *rt.desc;
    PyObject* a[3];
    if (!bind("indicator()", {"inputs", "options", "optional_outputs"}, 2, args, nargs, kwnames, a)) return nullptr;
    bridge::Borrows borrows;
    Arrays arrays;
    Doubles options;
    std::size_t n_arrays = 0, n_options = 0;
    Flags flags;
    if (!convert_inputs(d, kInputs, a[0], 0, borrows, arrays, n_arrays)) return nullptr;
    if (!convert_options(d, kOptions, a[1], 0, options, n_options)) return nullptr;
    if (!convert_flags(d, kFlags, a[2], flags)) return nullptr;
    const bool inputs_ok = n_arrays == d.n_inputs;
    const bool options_ok = n_options == d.n_options;
    if (d.options_counted_first && !options_ok)
      return option_count_error(d.option_count_message, d.n_options, n_options);
    if (!inputs_ok) return input_count_error(d, n_arrays);
    if (!options_ok) return option_count_error(d.option_count_message, d.n_options, n_options);
    if (d.wording == Wording::A && d.check_options != nullptr)
      if (const char* msg = d.check_options(options)) return fail_with(PyExc_ValueError, msg);
    SmallVec<std::span<const double>, 16> views;
    if (!view_arrays(arrays, views)) return nullptr;
    auto r = d.indicator(views, options, flags.get());
    settle_vector_state();
    give_back_heap(values_in(views));
    if (!r) {
      if (d.wording == Wording::A)
        return fail_with(d.calc_error_kind == ErrorKind::Value ? PyExc_ValueError : PyExc_RuntimeError,
                     format(d.calc_error, {std::string(types::display(r.error()))}));
      return fail_kind("Indicator calculation failed: {}", r.error());
    }
    std::unique_ptr<void, void (*)(void*)> state(r->state, d.ops->destroy);
    PyObject* outs = utils::vecs_to_pyarrays(std::move(r->outputs), utils::selection_of(d, false, flags.get()));
    PyObject* obj = wrap_state(rt, state.release());
    if (obj == nullptr) {
      Py_DECREF(outs);
      return nullptr;
    }
    return pair(outs, obj);
  });
}

PyObject* batch_result(const Runtime& rt, ErasedBatch&& r, const Flags& flags) {
  PyObject* states = wrap_states(rt, r.states);
  if (states == nullptr) return nullptr;
  PyObject* outs = nullptr;
  try {
    outs = utils::simd_vecs_to_pyarrays(std::move(r.outputs), utils::selection_of(*rt.desc, true, flags.get()));
  } catch (...) {
    Py_DECREF(states);
    throw;
  }
  return pair(outs, states);
}

bool lane_count_ok(std::size_t n) { return n == 2 || n == 4 || n == 8 || n == 16; }

PyObject* fn_by_assets(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_module(module);
    const Descriptor& d = *rt.desc;
    PyObject* a[3];
    if (!bind("simd_by_assets()", {"inputs", "options", "optional_outputs"}, d.by_assets_flags_required ? 3 : 2,
              args, nargs, kwnames, a))
      return nullptr;
    bridge::Borrows borrows;
    Arrays arrays;  // the assets' arrays, asset after asset
    Counts counts;
    Doubles options;
    std::size_t n_assets = 0, n_options = 0;
    Flags flags;
    if (!convert_asset_inputs(d, kAssets, kAssetInputs, a[0], borrows, arrays, counts, n_assets)) return nullptr;
    if (!convert_options(d, kLaneOptions, a[1], 0, options, n_options)) return nullptr;
    if (!convert_flags(d, kFlags, a[2], flags)) return nullptr;
    if (n_assets == 0) return fail_with(PyExc_ValueError, "No assets provided");
    if (!lane_count_ok(n_assets)) {
      kAssets.too_many(d, n_assets, 0);
      return nullptr;
    }
    for (std::size_t i = 0; i < n_assets; ++i)
      if (counts[i] != d.n_inputs) {
        kAssetInputs.too_many(d, counts[i], i);
        return nullptr;
      }
    if (n_options != d.n_options) return option_count_error(nullptr, d.n_options, n_options);
    SmallVec<std::span<const double>, 16> views;
    if (!view_arrays(arrays, views)) return nullptr;
    auto r = d.by_assets(n_assets, views, options, flags.get());
    settle_vector_state();
    give_back_heap(values_in(views));
    if (!r) return fail_kind("SIMD by assets calculation failed: {}", r.error());
    return batch_result(rt, std::move(*r), flags);
  });
}

PyObject* fn_by_options(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_module(module);
    const Descriptor& d = *rt.desc;
    PyObject* a[3];
    if (!bind("simd_by_options()", {"inputs", "options", "optional_outputs"}, 2, args, nargs, kwnames, a))
      return nullptr;
    bridge::Borrows borrows;
    Arrays arrays;
    Doubles options;  // the option sets, set after set
    Counts counts;
    std::size_t n_arrays = 0, n_sets = 0;
    Flags flags;
    if (!convert_inputs(d, kLaneInputs, a[0], 0, borrows, arrays, n_arrays)) return nullptr;
    if (!convert_option_sets(d, kOptionSets, kOptionSet, a[1], options, counts, n_sets)) return nullptr;
    if (!convert_flags(d, kFlags, a[2], flags)) return nullptr;
    if (n_sets == 0) return fail_with(PyExc_ValueError, "No options provided");
    if (!lane_count_ok(n_sets)) {
      kOptionSets.too_many(d, n_sets, 0);
      return nullptr;
    }
    if (n_arrays != d.n_inputs) {
      kLaneInputs.too_many(d, n_arrays, 0);
      return nullptr;
    }
    for (std::size_t i = 0; i < n_sets; ++i)
      if (counts[i] != d.n_options) {
        kOptionSet.too_many(d, counts[i], i);
        return nullptr;
      }
    SmallVec<std::span<const double>, 16> views;
    if (!view_arrays(arrays, views)) return nullptr;
    auto r = d.by_options(n_sets, views, options, flags.get());
    settle_vector_state();
    give_back_heap(values_in(views));
    if (!r) return fail_kind("SIMD by options calculation failed: {}", r.error());
    return batch_result(rt, std::move(*r), flags);
  });
}

PyObject* fn_min_data(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    const Runtime& rt = runtime_of_module(module);
    const Descriptor& d = *rt.desc;
    PyObject* a[1];
    if (!bind("min_data()", {"options"}, 1, args, nargs, kwnames, a)) return nullptr;
    Doubles options;
    std::size_t n_options = 0;
    if (!convert_options(d, kMinDataOptions, a[0], 0, options, n_options)) return nullptr;
    switch (d.min_data_form) {
      case MinDataForm::Counted:
        if (n_options != d.n_options) return option_count_error(d.min_data_count_message, d.n_options, n_options);
        break;
      case MinDataForm::Reading:
        // The rule reads options by position; a shorter list has no answer.
        if (n_options < d.min_data_reads) return option_count_error(nullptr, d.n_options, n_options);
        break;
      case MinDataForm::Constant:
        break;
    }
    PyObject* count = PyLong_FromUnsignedLongLong(d.min_data(options));
    if (count == nullptr || d.min_data_plus == 0) return count;
    PyObject* plus = PyLong_FromUnsignedLong(d.min_data_plus);
    PyObject* sum = plus != nullptr ? PyNumber_Add(count, plus) : nullptr;
    Py_DECREF(count);
    Py_XDECREF(plus);
    return sum;
  });
}

PyObject* fn_info(PyObject* module, PyObject*) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* { return utils::info_to_pydict(*runtime_of_module(module).desc->info); });
}

// ------------------------------------------------------------------ assembly

std::string doc_of(const char* signature, const char* body) {
  std::string s = signature;
  s += "\n--\n\n";
  if (body != nullptr) s += body;
  return s;
}

// A function's docstring: its own text, then what help() tells of every
// function (docs::usage).
std::string doc_of(const char* signature, const char* body, const Descriptor& d, docs::Function f) {
  std::string s = doc_of(signature, body);
  // A blank line between the two, whether or not the text ends its line.
  if (body != nullptr && body[0] != '\0') s += s.back() == '\n' ? "\n" : "\n\n";
  return s + docs::usage(d, f);
}

template <class F>
PyCFunction as_cfunction(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

Runtime* runtime_for(const Descriptor& d) {
  auto& map = runtimes();
  if (auto it = map.find(&d); it != map.end()) return it->second;
  // The flags kept for the core must reach every optional output.
  ORVIK_ASSERT(d.info->optional_outputs.size() <= kMaxFlags, "more optional outputs than flags are kept");
  auto* rt = new Runtime();
  rt->desc = &d;
  rt->batch_name = std::string(d.class_name) + ".batch_indicator()";
  rt->setstate_name = std::string(d.class_name) + ".__setstate__()";
  constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;
  int f = 0;
  rt->fn_docs[f] = doc_of("indicator(inputs, options, optional_outputs=None)", d.doc_indicator, d,
                          docs::Function::Indicator);
  rt->fn_defs[f] = {"indicator", as_cfunction(fn_indicator), kFast, rt->fn_docs[f].c_str()};
  ++f;
  rt->fn_docs[f] = doc_of("info()", d.doc_info, d, docs::Function::Info);
  rt->fn_defs[f] = {"info", fn_info, METH_NOARGS, rt->fn_docs[f].c_str()};
  ++f;
  rt->fn_docs[f] = doc_of("min_data(options)", d.doc_min_data, d, docs::Function::MinData);
  rt->fn_defs[f] = {"min_data", as_cfunction(fn_min_data), kFast, rt->fn_docs[f].c_str()};
  ++f;
  if (d.by_assets != nullptr) {
    rt->fn_docs[f] = doc_of(d.by_assets_flags_required ? "simd_by_assets(inputs, options, optional_outputs)"
                                                       : "simd_by_assets(inputs, options, optional_outputs=None)",
                            d.doc_by_assets, d, docs::Function::ByAssets);
    rt->fn_defs[f] = {"simd_by_assets", as_cfunction(fn_by_assets), kFast, rt->fn_docs[f].c_str()};
    ++f;
  }
  if (d.by_options != nullptr) {
    rt->fn_docs[f] = doc_of("simd_by_options(inputs, options, optional_outputs=None)", d.doc_by_options, d,
                            docs::Function::ByOptions);
    rt->fn_defs[f] = {"simd_by_options", as_cfunction(fn_by_options), kFast, rt->fn_docs[f].c_str()};
    ++f;
  }

  int m = 0;
  const bool docs = d.method_docs;
  if (d.get_info_text != nullptr) {
    rt->method_docs[m] = doc_of("get_info($self)", docs ? "Get indicator info" : nullptr);
    rt->method_defs[m] = {"get_info", state_get_info, METH_NOARGS, rt->method_docs[m].c_str()};
    ++m;
  }
  rt->method_docs[m] = doc_of("batch_indicator($self, inputs, optional_outputs=None)", docs ? d.doc_batch : nullptr);
  rt->method_defs[m] = {"batch_indicator", as_cfunction(state_batch), kFast, rt->method_docs[m].c_str()};
  ++m;
  rt->method_docs[m] = doc_of(
      "__getstate__($self)", docs ? "Implement Python's pickle protocol - returns state as Python dict/primitives" : nullptr);
  rt->method_defs[m] = {"__getstate__", state_getstate, METH_NOARGS, rt->method_docs[m].c_str()};
  ++m;
  rt->method_docs[m] = doc_of(
      "__setstate__($self, state)", docs ? "Implement Python's pickle protocol - restores state from Python dict/primitives" : nullptr);
  rt->method_defs[m] = {"__setstate__", as_cfunction(state_setstate), kFast, rt->method_docs[m].c_str()};
  ++m;

  rt->type_name = std::string("builtins.") + d.class_name;
  PyType_Slot slots[5];
  int s = 0;
  slots[s++] = {Py_tp_dealloc, reinterpret_cast<void*>(state_dealloc)};
  slots[s++] = {Py_tp_methods, rt->method_defs};
  if (d.class_doc != nullptr) slots[s++] = {Py_tp_doc, const_cast<char*>(d.class_doc)};
  if (d.repr_text != nullptr) slots[s++] = {Py_tp_repr, reinterpret_cast<void*>(state_repr)};
  slots[s++] = {0, nullptr};
  PyType_Spec spec = {rt->type_name.c_str(), static_cast<int>(sizeof(StateObject)), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE, slots};
  rt->type = PyType_FromSpec(&spec);
  if (rt->type == nullptr) {
    delete rt;
    return nullptr;
  }
  rt->module_def = {PyModuleDef_HEAD_INIT, d.name, nullptr, static_cast<Py_ssize_t>(sizeof(Runtime*)),
                    nullptr, nullptr, nullptr, nullptr, nullptr};
  map.emplace(&d, rt);
  return rt;
}

}  // namespace

int register_module(PyObject* parent, const Descriptor& d) {
  return boundary<int>(-1, [&]() -> int {
    Runtime* rt = runtime_for(d);
    if (rt == nullptr) return -1;
    PyObject* module = PyModule_Create(&rt->module_def);
    if (module == nullptr) return -1;
    *static_cast<Runtime**>(PyModule_GetState(module)) = rt;
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) {
      Py_DECREF(module);
      return -1;
    }
    int rc = 0;
    for (PyMethodDef* def = rt->fn_defs; rc == 0 && def->ml_name != nullptr; ++def)
      rc = add_function(module, PyCFunction_NewEx(def, module, module_name));  // bound to the module
    Py_DECREF(module_name);
    if (rc == 0) rc = add_class(module, Py_NewRef(rt->type));
    if (rc != 0) {
      Py_DECREF(module);
      return -1;
    }
    return add_submodule(parent, module);
  });
}

}  // namespace orvik::python::binding
