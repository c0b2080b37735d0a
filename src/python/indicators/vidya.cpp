// Python submodule `vidya`.
#include "indicators/linear_regression.hpp"
#include "indicators/other_averages.hpp"
#include "indicators/simd_indicators/by_asset/vidya.hpp"
#include "indicators/simd_indicators/by_option/vidya.hpp"
#include "indicators/vidya.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::vidya {

using namespace binding;

ORVIK_PY_CORE(vidya, 1, 3);

// Second wording, no option check in Python; min_data is the long period
// (the second option) as a count, further options ignored.
Descriptor make_descriptor() {
  Descriptor d = linear_regression::descriptor<Core, 0>(metadata::vidya);
  d.min_data_reads = 2;
  d.min_data = [](std::span<const double> o) { return common::to_count(o[1]); };
  d.doc_by_assets =
      "Calculate Variable Index Dynamic Average for multiple assets using SIMD operations\n"
      "\n"
      "This function processes multiple assets simultaneously for improved performance\n"
      "using SIMD (Single Instruction, Multiple Data) operations.\n"
      "\n"
      "Variable Index Dynamic Average\n"
      "\n"
      "Parameters:\n"
      "- inputs: Vector of asset inputs, where each asset contains [real] arrays\n"
      "- optional_outputs: Optional list of booleans for selecting outputs\n"
      "\n"
      "Returns:\n"
      "- Tuple of (outputs, states) where:\n"
      "  - outputs: Vector of VIDYA results for each asset\n"
      "  - states: Vector of VidyaState objects for continuing calculations\n"
      "\n"
      "Input Structure:\n"
      "The inputs parameter should be structured as:\n"
      "```\n"
      "inputs = [\n"
      "    [real] asset1,  # Asset 1\n"
      "    [real] asset2,  # Asset 2\n"
      ORVIK_OTHER_AVERAGES_DOC_EXAMPLE
      "inputs = [[real1], [real2], [real3], [real4]]\n"
      "\n"
      "# Calculate VIDYA for all assets using SIMD\n"
      "outputs, states = ov.indicators.vidya.simd_by_assets(inputs, options, None)\n"
      "\n"
      ORVIK_OTHER_AVERAGES_DOC_TAIL("VIDYA");
  return d;
}

const Descriptor kDescriptor = make_descriptor();

int register_vidya_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vidya
