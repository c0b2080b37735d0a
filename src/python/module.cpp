// The module entry: one exported symbol, one execution step.
#include <Python.h>

#include <string>

#include "bulk_register.hpp"
#include "frame.hpp"

namespace orvik::python {

namespace {

// Builds the Python extension module. The interpreter takes the module definition from the init
// function and then runs the exec slot, which fills in the module's metadata, the indicators
// submodule and list_indicators. Additions go through add_to_module, which also keeps `__all__`
// current and consumes the value passed in. Failures travel as -1 or nullptr with a Python
// exception set, and the internal fault type is cached here for the whole process.
PyObject* g_internal_fault = nullptr;

}  // namespace

// Returns the cached pointer without adding a reference, so callers must not release it. If
// creation fails the result is nullptr with the Python error set, and the next call tries again
// because the cache is still null.
PyObject* internal_fault_type() {
  // Created once per process, under the interpreter lock.
  if (g_internal_fault == nullptr)
    g_internal_fault = PyErr_NewExceptionWithDoc(
        "orvik.InternalFault",
        "A broken invariant inside orvik. Derived from BaseException so that "
        "ordinary exception handlers do not hide it.",
        PyExc_BaseException, nullptr);
  return g_internal_fault;
}

#if defined(__x86_64__)
// The comma runs __builtin_cpu_init first, which GCC requires when the CPU is queried during
// static initialisation.
const bool g_clears_vector_state = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
// Zeroes the upper halves of the YMM registers, which avoids slow transitions between AVX and
// legacy SSE code. The target attribute allows the instruction in a build without AVX enabled, so
// call this only when g_clears_vector_state is true; a CPU without AVX would raise an illegal
// instruction.
[[gnu::target("avx")]] void clear_vector_state() noexcept { __builtin_ia32_vzeroupper(); }
#else
const bool g_clears_vector_state = false;
void clear_vector_state() noexcept {}
#endif

void raise_internal_fault(const char* what) {
  PyObject* type = internal_fault_type();
  if (type == nullptr) return;  // the creation failure is already set
  // A null or empty message becomes "internal fault", so the exception has text in either case.
  PyErr_SetString(type, what != nullptr && *what != '\0' ? what : "internal fault");
}

// Takes over the caller's reference to value, on failure as well as success, unlike
// PyModule_AddObject, which takes it only on success. Callers must not release value afterwards.
int add_to_module(PyObject* module, const char* name, PyObject* value) {
  // Lets a creation call be nested directly as the argument: its null result arrives here with the
  // exception already set.
  if (value == nullptr) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    // Only a missing `__all__` leads to a new list; other lookup errors are passed on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
      Py_DECREF(value);
      return -1;
    }
    PyErr_Clear();
    all = PyList_New(0);
    // Setting the attribute takes its own reference, so the local one remains valid for the append
    // and is released later.
    if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) != 0) {
      Py_XDECREF(all);
      Py_DECREF(value);
      return -1;
    }
  } else if (!PyList_Check(all)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(all)->tp_name, "list");
    Py_DECREF(all);
    Py_DECREF(value);
    return -1;
  }
  PyObject* pyname = PyUnicode_FromString(name);
  if (pyname == nullptr || PyList_Append(all, pyname) != 0) {
    Py_XDECREF(pyname);
    Py_DECREF(all);
    Py_DECREF(value);
    // Drops the Python error from the failed append, so that the assertion below is what gets
    // reported.
    PyErr_Clear();
    ORVIK_ASSERT(false, "could not append __name__ to __all__");
  }
  Py_DECREF(pyname);
  Py_DECREF(all);
  int rc = PyObject_SetAttrString(module, name, value);
  Py_DECREF(value);
  return rc;
}

namespace {

// Registers value under the name it carries itself, and like add_to_module consumes the reference
// on each path. With after_dot, "orvik.indicators" becomes "indicators"; a name without a dot is
// kept whole.
int add_named(PyObject* module, PyObject* value, const char* attr, bool after_dot) {
  if (value == nullptr) return -1;
  PyObject* pyname = PyObject_GetAttrString(value, attr);
  if (pyname == nullptr) {
    Py_DECREF(value);
    return -1;
  }
  if (!PyUnicode_Check(pyname)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(pyname)->tp_name, "str");
    Py_DECREF(pyname);
    Py_DECREF(value);
    return -1;
  }
  // Copied before pyname is released, because the UTF-8 buffer belongs to that string object.
  std::string name = PyUnicode_AsUTF8(pyname);
  Py_DECREF(pyname);
  if (after_dot) {
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
  }
  return add_to_module(module, name.c_str(), value);
}

}  // namespace

int add_function(PyObject* module, PyObject* function) { return add_named(module, function, "__name__", false); }
int add_submodule(PyObject* module, PyObject* submodule) { return add_named(module, submodule, "__name__", true); }
int add_class(PyObject* module, PyObject* type) { return add_named(module, type, "__name__", false); }

namespace {

// Held as text here, not derived from the registration table: three
// registered indicators are deliberately not listed.
constexpr const char* kListedIndicators[] = {
    "ad", "adaptivemsw", "adosc", "adx", "adxr", "ao", "apo", "aroon", "aroonosc", "atr",
    "avgprice", "bbands", "bop", "candlestick", "ccfisher", "cci", "chaikinmf", "cmo", "cvi",
    "cybercycle", "dema", "di", "dm", "donchianchannel", "dpo", "dx", "elderray", "ema", "emv",
    "fisher", "fosc", "highpass", "hilberttransform", "hma", "homodynediscriminator", "ichimoku",
    "instantaneoustrendline", "kama", "kvo", "linreg", "macd", "mama", "marketfi", "mass", "max",
    "md", "medprice", "mfi", "min", "mom", "msw", "natr", "nvi", "obv", "pivotpoint", "ppo",
    "psar", "pvi", "qstick", "roc", "rocr", "roofingfilter", "rsi", "sma", "smaenvelope",
    "stddev", "stoch", "stochrsi", "supersmoother", "supertrend", "tema", "tr", "trendmode",
    "trima", "trvi", "trix", "tsf", "typprice", "ultosc", "vhf", "vidya", "volatility", "vortex",
    "vosc", "vwap", "vwma", "wad", "wcprice", "wilders", "willr", "wma", "zlema",
};
// Adding or removing a listed name means changing this count too, which guards against an
// accidental edit of the list.
static_assert(std::size(kListedIndicators) == 92);

PyObject* list_indicators(PyObject*, PyObject*) {
  return boundary<PyObject*>(nullptr, [] () -> PyObject* {
    PyObject* list = PyList_New(std::size(kListedIndicators));
    ORVIK_ASSERT(list != nullptr, "could not allocate the indicator list");
    for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(std::size(kListedIndicators)); ++i) {
      PyObject* s = PyUnicode_FromString(kListedIndicators[i]);
      if (s == nullptr) {
        // Releasing a partly filled list is allowed: slots not yet set are null and are skipped.
        Py_DECREF(list);
        ORVIK_ASSERT(false, "could not allocate an indicator name");
      }
      // The macro takes over the reference to s, so there is no release here; it suits only a new
      // list whose slots are still empty.
      PyList_SET_ITEM(list, i, s);
    }
    return list;
  });
}

PyMethodDef kListIndicatorsDef = {
    "list_indicators", list_indicators, METH_NOARGS,
    "list_indicators()\n--\n\nList all available indicators"};

int module_body(PyObject* module) {
  if (add_to_module(module, "__version__", PyUnicode_FromString("0.1.10")) != 0) return -1;
  if (add_to_module(module, "__author__", PyUnicode_FromString("Orvik Contributors")) != 0) return -1;
  if (add_to_module(module, "__description__",
                    PyUnicode_FromString("Python bindings for Orvik Technical Analysis Library")) != 0)
    return -1;
  PyObject* indicators = PyModule_New("indicators");
  if (indicators == nullptr) return -1;
  // The submodule is filled before it is attached, so a failure here leaves no half-built
  // `indicators` attribute on the module.
  if (bulk_register::register_all_indicator_modules(indicators) != 0) {
    Py_DECREF(indicators);
    return -1;
  }
  // add_submodule consumes the module body's own reference.
  if (add_submodule(module, indicators) != 0) return -1;
  // The function object keeps a pointer to the method definition, which must therefore have static
  // storage. A null fn needs no check, since add_function returns -1 for it.
  PyObject* fn = PyCFunction_NewEx(&kListIndicatorsDef, nullptr, nullptr);
  return add_function(module, fn);
}

int exec_module(PyObject* module) {
  return boundary<int>(-1, [&]() -> int {
    if (module == nullptr) {
      // An exception already set is kept; otherwise one is raised, since returning -1 without an
      // exception breaks the interpreter's protocol.
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
      return -1;
    }
    if (!PyModule_Check(module)) {
      PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(module)->tp_name, "module");
      return -1;
    }
    return module_body(module);
  });
}

// The zero entry ends the array; the interpreter reads slots until it meets it, so new slots go
// above.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

// The 0 is the per-module state size: multi-phase initialisation needs a non-negative value, and
// this module keeps its shared state in process globals.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT,
    "orvik",
    "Python module for Orvik",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace orvik::python

// Returns the definition rather than a finished module; the interpreter creates the module and
// then calls exec_module. The name after PyInit_ must match the module name for import to find it.
PyMODINIT_FUNC PyInit_orvik(void) { return PyModuleDef_Init(&orvik::python::kModuleDef); }
