// Python submodule `candlestick`. Its surface departs from the generic
// descriptor's: the entry point `candlestick(open, high, low, close,
// options=None, forecast_type=None)`, results as lists of match dicts, a
// state class saved through to_json/from_json, and the ForecastType class.
// It is written here on the binding's helpers (argument binding, option
// conversion, array views, info dicts).
#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "binding/args.hpp"
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "bridge/numpy_bridge.hpp"
#include "candle_indicators/candle_patterns.hpp"
#include "candle_indicators/types.hpp"
#include "common.hpp"
#include "frame.hpp"
#include "indicators/candlestick.hpp"
#include "json/json.hpp"
#include "metadata.hpp"
#include "utils.hpp"

namespace orvik::python::indicators::candlestick {

namespace {

namespace core = ::orvik::indicators::candlestick;
namespace patterns = ::orvik::candle_indicators::candle_patterns;
namespace ctypes = ::orvik::candle_indicators::types;
using types::IndicatorError;

// Detects candlestick patterns for Python callers and lets them continue over new bars. A call
// binds its arguments, converts them, views the price arrays, runs the core and turns the matches
// into lists of dicts; candlestick() also wraps the core's state in a CandlestickState, whose
// batch_indicator takes the same path. Both classes live in process-wide pointers that
// registration must set before any other function here runs. Failures travel as a set Python error
// together with a null or false return.
constexpr std::array<double, 3> kDefaultOptions = {14.0, 20.0, 9.0};

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// added later without a text.
const char* message(IndicatorError e) {
  switch (e) {
    case IndicatorError::InvalidInputs: return "All input arrays (open, high, low, close) must have the same length";
    case IndicatorError::NotEnoughData: return "Not enough data: supply at least min_data(options) bars";
    case IndicatorError::InvalidOptions:
      return "All options must be >= 1 (candle_period, trend_period, trend_signal_period)";
    case IndicatorError::InvalidIndicatorState: return "Invalid or corrupted indicator state";
  }
  // Reached just for a value outside the enumerators; callers still get a valid C string.
  return "";
}

// Returns nullptr so that a caller can set the error and leave in one return statement.
PyObject* value_error(IndicatorError e) {
  PyErr_SetString(PyExc_ValueError, message(e));
  return nullptr;
}

// Returns false so that the bool converters can return it directly; a caller that yields an object
// must return nullptr itself.
bool refuse(const char* arg, const std::string& reason) {
  PyErr_Format(PyExc_TypeError, "argument '%s': %s", arg, reason.c_str());
  return false;
}

// Words a type for the refusal texts: a list gives "'list' object", while None gives just
// "'None'".
std::string type_name(PyObject* obj) {
  if (obj == Py_None) return "'None'";
  PyObject* q = PyType_GetQualName(Py_TYPE(obj));
  std::string s = q != nullptr ? PyUnicode_AsUTF8(q) : Py_TYPE(obj)->tp_name;
  Py_XDECREF(q);
  // Drops the error left behind when the qualified name could not be had. It would drop any
  // pending error too, so call this before setting one, as the arguments to refuse() do.
  PyErr_Clear();
  return "'" + s + "' object";
}

// ------------------------------------------------------------- ForecastType

struct ForecastObject {
  // The header has to come first: the slot functions cast between PyObject* and ForecastObject*.
  PyObject_HEAD
  std::uint8_t value;
};

// Null until registration, then a strong reference that is never released. Type checks and
// wrap_state read these two pointers without testing them.
PyObject* g_forecast_type = nullptr;
PyObject* g_state_type = nullptr;

// Callers also use data() as a C string, for the repr and for the attribute names, so the names
// must end in a null character.
constexpr std::string_view forecast_name(std::uint8_t v) { return ctypes::name(static_cast<ctypes::ForecastType>(v)); }

// Takes the length from the view, so no terminator is needed. Returns a new reference, or null
// with the error set.
PyObject* str_of(std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }

PyObject* forecast_repr(PyObject* self) {
  return PyUnicode_FromFormat("ForecastType.%s", forecast_name(reinterpret_cast<ForecastObject*>(self)->value).data());
}

PyObject* forecast_str(PyObject* self) { return str_of(forecast_name(reinterpret_cast<ForecastObject*>(self)->value)); }

PyObject* forecast_value(PyObject* self, void*) { return forecast_str(self); }

// Equal values hash alike, as dict keys require. The result lies in 0..255 and so cannot be -1,
// which CPython reserves for a failed hash.
Py_hash_t forecast_hash(PyObject* self) { return reinterpret_cast<ForecastObject*>(self)->value; }

// Ordering operators and foreign operands get NotImplemented, and Python then falls back: == with
// a str is False, while < raises TypeError.
PyObject* forecast_richcompare(PyObject* a, PyObject* b, int op) {
  auto* type = reinterpret_cast<PyTypeObject*>(g_forecast_type);
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(a, type) || !PyObject_TypeCheck(b, type))
    Py_RETURN_NOTIMPLEMENTED;
  const bool same = reinterpret_cast<ForecastObject*>(a)->value == reinterpret_cast<ForecastObject*>(b)->value;
  // One expression serves both operators. For != on different values, op == Py_EQ is false and
  // same is false, so the two agree and the answer is True.
  return PyBool_FromLong((op == Py_EQ) == same);
}

PyGetSetDef forecast_getset[] = {
    {"value", forecast_value, nullptr, "Return the string name of this variant", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char* const kForecastDoc =
    "Filter enum for candlestick pattern detection.\n"
    "\n"
    "Pass one of its six values as `forecast_type` to keep only the patterns\n"
    "with that forecast; None keeps every pattern.\n"
    "\n"
    "Example:\n"
    "    >>> from orvik import indicators  # o, h, l, c: float64 arrays of one length\n"
    "    >>> ForecastType = indicators.candlestick.ForecastType\n"
    "    >>> patterns, state = indicators.candlestick.candlestick(o, h, l, c, forecast_type=ForecastType.BullishReversal)";

// The class with its six instances as class attributes, in value order.
PyObject* make_forecast_type() {
  PyType_Slot slots[] = {
      {Py_tp_repr, reinterpret_cast<void*>(forecast_repr)},
      {Py_tp_str, reinterpret_cast<void*>(forecast_str)},
      {Py_tp_hash, reinterpret_cast<void*>(forecast_hash)},
      {Py_tp_richcompare, reinterpret_cast<void*>(forecast_richcompare)},
      {Py_tp_getset, forecast_getset},
      {Py_tp_doc, const_cast<char*>(kForecastDoc)},
      {0, nullptr},
  };
  // The part before the last dot becomes __module__. Instantiation is disallowed, so Python code
  // cannot add a member to the six made below, and the immutable flag refuses attribute
  // assignment.
  PyType_Spec spec = {"builtins.ForecastType", static_cast<int>(sizeof(ForecastObject)), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE, slots};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) return nullptr;
  auto* tp = reinterpret_cast<PyTypeObject*>(type);
  for (std::uint8_t v = 0; v < ctypes::kForecastCount; ++v) {
    auto* obj = PyObject_New(ForecastObject, tp);
    if (obj == nullptr) {
      Py_DECREF(type);
      return nullptr;
    }
    obj->value = v;
    // The type is immutable to Python code; its attributes are set here once.
    const int rc = PyDict_SetItemString(tp->tp_dict, forecast_name(v).data(), reinterpret_cast<PyObject*>(obj));
    // The dict holds its own reference, so this one is dropped whether or not the insertion
    // worked.
    Py_DECREF(obj);
    if (rc != 0) {
      Py_DECREF(type);
      return nullptr;
    }
  }
  // Writing to tp_dict directly bypasses the type's attribute cache; without this call a lookup
  // could still answer from before the members existed.
  PyType_Modified(tp);
  return type;
}

// The filter byte of `forecast_type`: 255 for None or absent.
bool convert_forecast(PyObject* obj, std::uint8_t& filter) {
  // bind leaves null for an optional argument that was not passed, so absent and None mean the
  // same.
  if (obj == nullptr || obj == Py_None) {
    filter = core::kAllForecasts;
    return true;
  }
  if (!PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(g_forecast_type)))
    return refuse("forecast_type", type_name(obj) + " is not an instance of 'ForecastType'");
  // Members are numbered from 0 up to kForecastCount - 1, so none can be mistaken for the 255 that
  // switches the filter off.
  filter = reinterpret_cast<ForecastObject*>(obj)->value;
  return true;
}

// ------------------------------------------------------------ results

// One dict per pattern, built on first use and copied for every match.
PyObject* match_template(patterns::CandlePattern p) {
  // Starts as null pointers and keeps one strong reference per pattern for the life of the
  // process. Callers get a borrowed reference and must not release or change the dict.
  static PyObject* cache[patterns::kPatternCount] = {};
  PyObject*& slot = cache[static_cast<std::size_t>(p)];
  if (slot != nullptr) return slot;
  const patterns::PatternInfo info = patterns::get_info(p);
  PyObject* d = PyDict_New();
  if (d == nullptr) return nullptr;
  // Named so that it outlives entries, which holds just a view of it. The count is stored as text:
  // three bars become "3".
  const std::string bars = std::to_string(info.bar_count);
  const std::pair<const char*, std::string_view> entries[] = {
      {"name", patterns::name(p)},
      {"full_name", info.full_name},
      {"japanese_name", info.japanese_name},
      {"bars", bars},
      {"forecast", ctypes::name(info.forecast)},
  };
  for (const auto& [key, text] : entries) {
    PyObject* value = str_of(text);
    // Creating the string and storing it share one exit; Py_XDECREF accepts the null of a string
    // that was never made.
    if (value == nullptr || PyDict_SetItemString(d, key, value) != 0) {
      Py_XDECREF(value);
      Py_DECREF(d);
      return nullptr;
    }
    Py_DECREF(value);
  }
  // Stored once the dict is complete. A failure above leaves the slot null, so the next match
  // tries again instead of copying a half-filled dict.
  slot = d;
  return slot;
}

// None for a bar without patterns, else the list of its match dicts.
PyObject* convert_output(const core::Results& results) {
  // The new list starts with empty slots, which are filled in order below. Releasing it early is
  // fine, since list deallocation skips null slots.
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(results.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    PyObject* entry;
    if (!results[i]) {
      entry = Py_NewRef(Py_None);
    } else {
      entry = PyList_New(static_cast<Py_ssize_t>(results[i]->size()));
      // Testing entry in the condition covers both a list that could not be created and one
      // cleared after a failed copy.
      for (std::size_t j = 0; entry != nullptr && j < results[i]->size(); ++j) {
        PyObject* tmpl = match_template((*results[i])[j]);
        // Each match gets its own dict, so a caller who edits one changes neither the template nor
        // another bar's match. A shallow copy is enough because the values are immutable strings.
        PyObject* match = tmpl != nullptr ? PyDict_Copy(tmpl) : nullptr;
        // Releases the partial list and sets entry to null, which ends the loop and triggers the
        // cleanup below.
        if (match == nullptr) Py_CLEAR(entry);
        else PyList_SET_ITEM(entry, static_cast<Py_ssize_t>(j), match);
      }
    }
    if (entry == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_SET_ITEM takes over the reference, so entry is not released afterwards.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), entry);
  }
  return list;
}

// ------------------------------------------------------------ arguments

struct Prices {
  // Filled in two steps: convert_prices adds to borrows and arrays, then view_arrays forms views.
  // inputs_of may be called after the second step. Members are destroyed in reverse order, so the
  // views go before the borrows.
  bridge::Borrows borrows;
  binding::Arrays arrays;
  python::SmallVec<std::span<const double>, 16> views;
};

// Borrows open, high, low and close in order (TypeError naming the argument).
bool convert_prices(PyObject* const* args, Prices& p) {
  // This order fixes the meaning of the indices from here on: views[0] is open and views[3] is
  // close.
  static constexpr const char* names[4] = {"open", "high", "low", "close"};
  for (std::size_t i = 0; i < 4; ++i) {
    // Stops at the first unsuitable argument, so with several bad ones the error names the
    // leftmost.
    if (!bridge::is_series(args[i])) return refuse(names[i], bridge::series_refusal(args[i]));
    p.borrows.add(args[i]);
    p.arrays.push_back(args[i]);
  }
  return true;
}

// Shared by the early refusal on length and the later count check, which keeps their wording
// identical.
void options_miscounted(std::size_t count) {
  PyErr_Format(PyExc_ValueError,
               "options must have exactly %d values [candle_period, trend_period, trend_signal_period], got %zu", 3,
               count);
}

// The options position: three are counted; a list far longer is refused by
// its length alone, before any item is read, with the same count error.
// (The position's functions take the descriptor of a generic submodule;
// candlestick's messages need none.)
const binding::Descriptor kOptionsOwner{};
const binding::Position kOptionsPosition = {
    "options", [](const binding::Descriptor&) -> std::size_t { return 3; },
    [](const binding::Descriptor&, std::size_t n, std::size_t) { options_miscounted(n); }};

// The options list (defaults for None or absent) and how many it held.
bool convert_options(PyObject* obj, std::vector<double>& options, std::size_t& count) {
  // The defaults report a count of three and so pass options_counted like a caller's own list.
  if (obj == nullptr || obj == Py_None) {
    options.assign(kDefaultOptions.begin(), kDefaultOptions.end());
    count = options.size();
    return true;
  }
  binding::Doubles kept;
  // A wrong count can still return true here; the caller must run options_counted before indexing
  // the options.
  if (!binding::convert_options(kOptionsOwner, kOptionsPosition, obj, 0, kept, count)) return false;
  options.assign(kept.begin(), kept.end());
  return true;
}

bool options_counted(std::size_t count) {
  if (count == 3) return true;
  options_miscounted(count);
  return false;
}

// Needs the four views in place. The result holds spans, not copies, so p must outlive the core
// call that reads it.
indicator_types::Inputs<4> inputs_of(const Prices& p) { return {p.views[0], p.views[1], p.views[2], p.views[3]}; }

// ------------------------------------------------------------ state class

struct StateObject {
  // Owns the state through a raw pointer, which state_dealloc deletes. PyObject_New runs no
  // constructors, so wrap_state must set both fields.
  PyObject_HEAD
  core::IndicatorState* state;
  int borrow;  // > 0: shared uses; -1: exclusive use
};

// Scoped claim on a state: many shared uses or a single exclusive one. With borrow at 2 a further
// shared use makes it 3 and an exclusive one is refused; at -1 both are refused. A refused claim
// sets RuntimeError and tests false, so callers must check it before touching the state.
class Use {
 public:
  Use(StateObject* o, bool exclusive) : o_(o), exclusive_(exclusive) {
    if (exclusive ? o->borrow != 0 : o->borrow < 0) {
      PyErr_SetString(PyExc_RuntimeError, exclusive ? "Already borrowed" : "Already mutably borrowed");
      // A null o_ marks the refusal and keeps the destructor from giving back a claim that was
      // never made.
      o_ = nullptr;
    } else if (exclusive) {
      o->borrow = -1;
    } else {
      ++o->borrow;
    }
  }
  ~Use() {
    if (o_ != nullptr) {
      if (exclusive_) o_->borrow = 0;
      else --o_->borrow;
    }
  }
  // A copy would release the same claim twice and upset the count.
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  explicit operator bool() const { return o_ != nullptr; }

 private:
  StateObject* o_;
  bool exclusive_;
};

// Wraps a state in a new CandlestickState; takes it over in every case.
PyObject* wrap_state(core::IndicatorState&& state) {
  // The unique_ptr frees the state if the Python object cannot be allocated; release() comes after
  // that check, when the object takes ownership.
  auto owned = std::make_unique<core::IndicatorState>(std::move(state));
  auto* obj = PyObject_New(StateObject, reinterpret_cast<PyTypeObject*>(g_state_type));
  if (obj == nullptr) return nullptr;
  obj->state = owned.release();
  obj->borrow = 0;
  return reinterpret_cast<PyObject*>(obj);
}

StateObject* checked_self(PyObject* self) {
  if (!PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(g_state_type))) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'CandlestickState'", Py_TYPE(self)->tp_name);
    return nullptr;
  }
  return reinterpret_cast<StateObject*>(self);
}

// Saves the type before the memory is freed, since Py_TYPE would read the object. An instance of a
// heap type holds a reference to its type, so that reference is dropped last.
void state_dealloc(PyObject* self) {
  auto* o = reinterpret_cast<StateObject*>(self);
  PyTypeObject* type = Py_TYPE(self);
  delete o->state;
  PyObject_Free(self);
  Py_DECREF(type);
}

PyObject* state_repr(PyObject* self) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    StateObject* o = checked_self(self);
    if (o == nullptr) return nullptr;
    // The text is constant, yet a shared claim is still made, so repr raises RuntimeError while a
    // batch holds the state.
    Use use(o, false);
    if (!use) return nullptr;
    return PyUnicode_FromString("CandlestickState(internal)");
  });
}

// Continues the stored state over new bars. Unlike candlestick() it takes no options, and it
// returns the matches alone, because the state advances in place.
PyObject* state_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* a[5];
    if (!binding::bind("CandlestickState.batch_indicator()", {"open", "high", "low", "close", "forecast_type"}, 4,
                       args, nargs, kwnames, a))
      return nullptr;
    StateObject* o = checked_self(self);
    if (o == nullptr) return nullptr;
    // Exclusive because the batch changes the state. The claim is held through argument conversion
    // and given up by the destructor on each return path.
    Use use(o, true);
    if (!use) return nullptr;
    Prices p;
    std::uint8_t filter = core::kAllForecasts;
    if (!convert_prices(a, p) || !convert_forecast(a[4], filter)) return nullptr;
    if (!binding::view_arrays(p.arrays, p.views)) return nullptr;
    auto r = o->state->batch_indicator(inputs_of(p), filter);
    // Runs before the result is examined, so that success and failure both pass through it.
    settle_vector_state();
    if (!r) return value_error(r.error());
    return convert_output(*r);
  });
}

PyObject* state_to_json(PyObject* self, PyObject*) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    StateObject* o = checked_self(self);
    if (o == nullptr) return nullptr;
    Use use(o, false);
    if (!use) return nullptr;
    std::string text;
    // Caught here rather than left to boundary, so that the caller sees a RuntimeError with the
    // "Serialization error" prefix.
    try {
      text = json::to_json(*o->state);
    } catch (const std::exception& e) {
      PyErr_Format(PyExc_RuntimeError, "Serialization error: %s", e.what());
      return nullptr;
    }
    return str_of(text);
  });
}

PyObject* state_from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* a[1];
    if (!binding::bind("from_json()", {"json_str"}, 1, args, nargs, kwnames, a)) return nullptr;
    if (!PyUnicode_Check(a[0])) {
      refuse("json_str", type_name(a[0]) + " is not an instance of 'str'");
      return nullptr;
    }
    Py_ssize_t len = 0;
    // The buffer belongs to the str object and is not freed here. Passing its length on keeps
    // embedded null characters; a str that has no UTF-8 form returns null with the error already
    // set.
    const char* text = PyUnicode_AsUTF8AndSize(a[0], &len);
    if (text == nullptr) return nullptr;
    auto r = json::from_json<core::IndicatorState>(std::string_view(text, static_cast<std::size_t>(len)));
    if (!r) {
      PyErr_Format(PyExc_ValueError, "Invalid or corrupted indicator state: %s", r.error().message.c_str());
      return nullptr;
    }
    return wrap_state(std::move(*r));
  });
}

template <class F>
PyCFunction as_cfunction(F f) {
  // The step through void (*)() avoids the warning compilers give for a direct cast between unlike
  // function types. CPython picks the real signature from the flags, so a function cast here must
  // be listed with kFast.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// The text before "--" is what Python shows as the signature. The table is static because the
// type's method objects keep pointing into it. METH_CLASS passes the class to from_json, which
// ignores it and builds through wrap_state.
PyMethodDef state_methods[] = {
    {"batch_indicator", as_cfunction(state_batch), kFast,
     "batch_indicator($self, open, high, low, close, forecast_type=None)\n--\n\n"
     "Process new bars and return detected patterns for each new bar.\n"
     "\n"
     "Args:\n"
     "    open: numpy float64 array of open prices\n"
     "    high: numpy float64 array of high prices\n"
     "    low: numpy float64 array of low prices\n"
     "    close: numpy float64 array of close prices\n"
     "    forecast_type: optional ForecastType filter (None keeps every pattern)\n"
     "    The prices are contiguous float64 arrays of one length; a list is\n"
     "    refused with TypeError.\n"
     "\n"
     "Returns:\n"
     "    list[list[dict[str, str]] | None]: per new bar, None or the list of\n"
     "    matched patterns, each a dict of texts with the keys name, full_name,\n"
     "    japanese_name, bars and forecast."},
    {"to_json", state_to_json, METH_NOARGS,
     "to_json($self)\n--\n\n"
     "Serialise the state to a JSON string for persistence."},
    {"from_json", as_cfunction(state_from_json), kFast | METH_CLASS,
     "from_json($cls, json_str)\n--\n\n"
     "Restore a CandlestickState from a JSON string previously produced by `to_json()`."},
    {nullptr, nullptr, 0, nullptr},
};

const char* const kStateDoc =
    "Streaming state for the candlestick indicator.\n"
    "\n"
    "Returned by candlestick(); continue over new bars with batch_indicator(),\n"
    "save with to_json() and restore with CandlestickState.from_json().";

// With instantiation disallowed, objects come from wrap_state and so have a non-null state. The
// dealloc slot is what frees that state.
PyObject* make_state_type() {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(state_dealloc)},
      {Py_tp_methods, state_methods},
      {Py_tp_repr, reinterpret_cast<void*>(state_repr)},
      {Py_tp_doc, const_cast<char*>(kStateDoc)},
      {0, nullptr},
  };
  PyType_Spec spec = {"builtins.CandlestickState", static_cast<int>(sizeof(StateObject)), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE, slots};
  return PyType_FromSpec(&spec);
}

// ------------------------------------------------------------ functions

PyObject* fn_candlestick(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* a[6];
    if (!binding::bind("candlestick()", {"open", "high", "low", "close", "options", "forecast_type"}, 4, args, nargs,
                       kwnames, a))
      return nullptr;
    Prices p;
    std::vector<double> options;
    std::size_t counted = 0;
    std::uint8_t filter = core::kAllForecasts;
    // Types are checked before the options count: two options together with a string as
    // forecast_type raise TypeError for the string, not ValueError for the count.
    if (!convert_prices(a, p) || !convert_options(a[4], options, counted) || !convert_forecast(a[5], filter) ||
        !options_counted(counted))
      return nullptr;
    if (!binding::view_arrays(p.arrays, p.views)) return nullptr;
    // Indexing up to options[2] relies on the count check above.
    auto r = core::indicator(inputs_of(p), {options[0], options[1], options[2]}, filter);
    settle_vector_state();
    if (!r) return value_error(r.error());
    PyObject* results = convert_output(r->results);
    if (results == nullptr) return nullptr;
    // Moves the state out of r, so r->state must not be used after this; the results have been
    // converted by then.
    PyObject* state = wrap_state(std::move(r->state));
    if (state == nullptr) {
      Py_DECREF(results);
      return nullptr;
    }
    // PyTuple_Pack takes references of its own, so both local ones are dropped even if it fails
    // and returns null.
    PyObject* tuple = PyTuple_Pack(2, results, state);
    Py_DECREF(results);
    Py_DECREF(state);
    return tuple;
  });
}

// Options may be left out, which answers for the defaults; a list of another length gets the same
// count error as in candlestick().
PyObject* fn_min_data(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* a[1];
    if (!binding::bind("min_data()", {"options"}, 0, args, nargs, kwnames, a)) return nullptr;
    std::vector<double> options;
    std::size_t counted = 0;
    if (!convert_options(a[0], options, counted) || !options_counted(counted)) return nullptr;
    return PyLong_FromUnsignedLongLong(core::min_data(common::to_count(options[0]), common::to_count(options[1]),
                                                      common::to_count(options[2])));
  });
}

PyObject* fn_info(PyObject*, PyObject*) {
  return boundary<PyObject*>(nullptr, [&]() -> PyObject* { return utils::info_to_pydict(*metadata::candlestick.info); });
}

// Not const, because add_usage replaces two of the docstrings in place. The function objects point
// into this table, so it must last as long as they do.
PyMethodDef functions[] = {
    {"candlestick", as_cfunction(fn_candlestick), kFast,
     "candlestick(open, high, low, close, options=None, forecast_type=None)\n--\n\n"
     "One-shot batch candlestick pattern detection.\n"
     "\n"
     "Args:\n"
     "    open: numpy float64 array of open prices\n"
     "    high: numpy float64 array of high prices\n"
     "    low: numpy float64 array of low prices\n"
     "    close: numpy float64 array of close prices\n"
     "    options: [candle_period, trend_period, trend_signal_period], default [14.0, 20.0, 9.0]\n"
     "    forecast_type: optional ForecastType filter (None keeps every pattern)\n"
     "    The prices are contiguous float64 arrays of one length; a list is\n"
     "    refused with TypeError.\n"
     "\n"
     "Returns:\n"
     "    (patterns, state): patterns is list[list[dict[str, str]] | None], one\n"
     "    entry per bar from min_data(options) - 1 on, None or the matched\n"
     "    patterns, each a dict of texts with the keys name, full_name,\n"
     "    japanese_name, bars and forecast; state is a CandlestickState.\n"
     "\n"
     "Example:\n"
     "    >>> cs = orvik.indicators.candlestick  # o, h, l, c: float64 arrays of one length\n"
     "    >>> patterns, state = cs.candlestick(o, h, l, c, forecast_type=cs.ForecastType.BullishReversal)"},
    {"min_data", as_cfunction(fn_min_data), kFast,
     "min_data(options=None)\n--\n\n"
     "Return the minimum number of bars required before any output is produced.\n"
     "options=None stands for the defaults [14.0, 20.0, 9.0]."},
    {"info", fn_info, METH_NOARGS,
     "info()\n--\n\n"
     "Return indicator metadata as a dict."},
    {nullptr, nullptr, 0, nullptr},
};

// min_data's and info's texts go on with what help() tells of every
// submodule's (binding::docs::usage), formed from the row once.
void add_usage() {
  // The static initialiser runs once per process; a second registration would otherwise append the
  // usage text again.
  static const bool added = [] {
    const binding::Descriptor help = binding::from_table(metadata::candlestick, {});
    // Walks to the null sentinel. The candlestick entry keeps its own text, as its signature
    // differs from the generic one.
    for (PyMethodDef* def = functions; def->ml_name != nullptr; ++def) {
      const std::string name = def->ml_name;
      if (name == "min_data" || name == "info")
        def->ml_doc = binding::docs::keep(std::string(def->ml_doc) + "\n\n" +
                                          binding::docs::usage(help, name == "info" ? binding::docs::Function::Info
                                                                                    : binding::docs::Function::MinData));
    }
    return true;
  }();
  (void)added;
}

}  // namespace

// Builds the module and attaches it to parent, returning -1 with the error set on failure. Calling
// it again reuses the two classes, so existing states and forecast members still pass the type
// checks.
int register_candlestick_module(PyObject* parent) {
  return boundary<int>(-1, [&]() -> int {
    // The classes live as long as the process.
    if (g_forecast_type == nullptr && (g_forecast_type = make_forecast_type()) == nullptr) return -1;
    if (g_state_type == nullptr && (g_state_type = make_state_type()) == nullptr) return -1;
    add_usage();
    PyObject* module = PyModule_New("candlestick");
    if (module == nullptr) return -1;
    PyObject* module_name = PyModule_GetNameObject(module);
    int rc = module_name == nullptr ? -1 : 0;
    // Stops at the first failure, and rc then skips the steps that follow, so one cleanup below
    // serves them all.
    for (PyMethodDef* def = functions; rc == 0 && def->ml_name != nullptr; ++def)
      rc = add_function(module, PyCFunction_NewEx(def, module, module_name));  // bound to the module
    Py_XDECREF(module_name);
    // Passes a fresh reference for each class, so the global pointers keep their own.
    if (rc == 0) rc = add_class(module, Py_NewRef(g_state_type));
    if (rc == 0) rc = add_class(module, Py_NewRef(g_forecast_type));
    if (rc != 0) {
      Py_DECREF(module);
      return -1;
    }
    // The module is not released after this call; its reference goes with it to add_submodule.
    return add_submodule(parent, module);
  });
}

}  // namespace orvik::python::indicators::candlestick
