// Python submodule `kama`.
#include "binding/docs.hpp"
#include "indicators/kama.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(kama)

namespace orvik::python::indicators::kama {

using namespace binding;

ORVIK_PY_CORE(kama, 1, 1);

// The same shape as the regression family: second wording, no option check
// in Python, min_data = period + 1 reading the period alone.
Descriptor make_descriptor() {
  Descriptor d = linear_regression::descriptor<metadata::kama, Core, 1>();
  d.doc_by_assets = docs::by_assets(metadata::kama, {
      .title = "KAMA",
      .inputs = "Vector of asset inputs for KAMA calculation",
      .options = "Vector of options for KAMA calculation",
      .optional_outputs = "Optional list of booleans for additional outputs",
      .outputs = "Vector of KAMA results for each asset",
      .layout = docs::Layout::None,
  });
  return d;
}

const Descriptor kDescriptor = make_descriptor();

int register_kama_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::kama
