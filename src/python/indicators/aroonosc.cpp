// Python submodule `aroonosc`.
#include "indicators/aroon_docs.hpp"
#include "indicators/aroonosc.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/by_asset/aroonosc.hpp"
#include "indicators/simd_indicators/by_option/aroonosc.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::aroonosc {

using namespace binding;

ORVIK_PY_CORE(aroonosc, 2, 1);

// The regression submodules' shape (second wording, min_data reading the
// period and adding its one bar exactly), with a simd_by_assets docstring.
const Descriptor kDescriptor = [] {
  Descriptor d = linear_regression::descriptor<Core, 1>(metadata::aroonosc);
  d.doc_by_assets = ORVIK_AROON_BY_ASSETS_DOC(
      "AROONOSC (Aroon Oscillator)",
      "The Aroon Oscillator is the difference between Aroon Up and Aroon Down. It moves\n"
      "between -100 and +100: positive values indicate upward momentum, negative values\n"
      "downward momentum.\n\n",
      "[aroon_down, aroon_up]", "for each asset its output arrays, the oscillator first",
      "AroonoscState", "aroonosc", "outputs[i] == [aroonosc] and states[i] belong to asset i + 1");
  return d;
}();

int register_aroonosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::aroonosc
