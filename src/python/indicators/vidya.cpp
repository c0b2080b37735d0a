// Python submodule `vidya`.
#include "binding/docs.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vidya.hpp"
#include "metadata.hpp"

// Binds the vidya core to Python for one series, for many assets and for many option sets. The
// descriptor starts as the one shared with linear regression, and make_descriptor then replaces
// the minimum-length rule and the by-assets docstring before registration hands it to the parent
// module.
ORVIK_BATCH_FORMS(vidya)

namespace orvik::python::indicators::vidya {

using namespace binding;

ORVIK_PY_CORE(vidya, 1, 3);

// Second wording, no option check in Python; min_data is the long period
// (the second option) as a count, further options ignored.
Descriptor make_descriptor() {
  // The base must come first, since the assignments below overwrite fields that it may already
  // have filled.
  Descriptor d = linear_regression::descriptor<metadata::vidya, Core, 0>();
  d.min_data_reads = 2;
  // With options [5.0, 20.0, 0.2] this reads 20.0 and answers 20. Index 1 is read unchecked, which
  // is why min_data_reads is 2.
  d.min_data = [](std::span<const double> o) { return common::to_count(o[1]); };
  d.doc_by_assets = docs::by_assets(metadata::vidya, {
      .title = "Variable Index Dynamic Average",
      .about = "Variable Index Dynamic Average",
      .optional_outputs = "Optional list of booleans for selecting outputs",
      .outputs = "Vector of VIDYA results for each asset",
      .layout = docs::Layout::Named,
      .example =
          "inputs = [[real1], [real2], [real3], [real4]]\n"
          "options = [5.0, 20.0, 0.2]  # short period, long period, alpha\n"
          "\n"
          "# Calculate VIDYA for all assets using SIMD\n"
          "outputs, states = ov.indicators.vidya.simd_by_assets(inputs, options, None)\n"
          "\n",
      .results_of = "VIDYA",
  });
  return d;
}

const Descriptor kDescriptor = make_descriptor();

int register_vidya_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vidya
