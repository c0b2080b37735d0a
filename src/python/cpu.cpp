// What the processor can run, for the loader to choose an extension level
// before any of them is loaded. Built for the baseline instruction set.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

// The levels this processor supports, lowest first, named as the files of
// orvik_lib/ are.
PyObject* levels(PyObject*, PyObject*) {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v3")) return Py_BuildValue("(ss)", "baseline", "x86_64_v3");
#endif
  return Py_BuildValue("(s)", "baseline");
}

PyMethodDef kMethods[] = {
    {"levels", levels, METH_NOARGS, "levels()\n--\n\nThe instruction-set levels this processor supports, lowest first."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "cpu", "Instruction-set levels of this processor.", 0, kMethods,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_cpu(void) { return PyModuleDef_Init(&kModule); }
