// Python submodule `kama`.
#include "indicators/kama.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/by_asset/kama.hpp"
#include "indicators/simd_indicators/by_option/kama.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::kama {

using namespace binding;

ORVIK_PY_CORE(kama, 1, 1);

// The same shape as the regression family: second wording, no option check
// in Python, min_data = period + 1 reading the period alone.
Descriptor make_descriptor() {
  Descriptor d = linear_regression::descriptor<Core, 1>(metadata::kama);
  d.doc_by_assets =
      "Calculate KAMA for multiple assets using SIMD operations\n"
      "\n"
      "This function processes multiple assets simultaneously for improved performance\n"
      "using SIMD (Single Instruction, Multiple Data) operations.\n"
      "\n"
      "Parameters:\n"
      "- inputs: Vector of asset inputs for KAMA calculation\n"
      "- options: Vector of options for KAMA calculation\n"
      "- optional_outputs: Optional list of booleans for additional outputs\n"
      "\n"
      "Returns:\n"
      "- Tuple of (outputs, states) where:\n"
      "  - outputs: Vector of KAMA results for each asset\n"
      "  - states: Vector of KamaState objects for continuing calculations\n"
      "\n"
      "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
      "For other numbers of assets, use the regular indicator function for each asset individually.";
  return d;
}

const Descriptor kDescriptor = make_descriptor();

int register_kama_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::kama
