#pragma once
// The descriptor shape of the directional movement submodules (dm, di, dx):
// the window difference shape (second wording, min_data reading the period,
// both batch forms) with a simd_by_assets help text that differs only in
// the indicator's names, series and lines.
#include <string>

#include "indicators/window_difference.hpp"

namespace orvik::python::indicators::directional {

struct Help {
  const char* label;       // "DI"
  const char* full_name;   // "Directional Indicator"
  const char* about;       // one sentence on what it measures
  const char* series;      // "high, low, close"
  const char* lines;       // "plus_di, minus_di"
  const char* class_name;  // "DiState"
  const char* module;      // "di"
  const char* arrays;      // the arrays of one asset in the example
};

inline std::string doc_by_assets(const Help& h) {
  const std::string series = h.series, label = h.label, cls = h.class_name;
  return "Calculate " + label + " (" + h.full_name + ") for multiple assets using SIMD operations\n"
         "\n"
         "This function processes multiple assets simultaneously for improved performance\n"
         "using SIMD (Single Instruction, Multiple Data) operations.\n"
         "\n" + h.about + "\n"
         "\n"
         "Parameters:\n"
         "- inputs: Vector of asset inputs, where each asset contains [" + series + "] arrays\n"
         "- options: Vector containing [period] for the " + label + " calculation\n"
         "- optional_outputs: Optional list of booleans for additional outputs\n"
         "\n"
         "Returns:\n"
         "- Tuple of (outputs, states) where:\n"
         "  - outputs: [" + h.lines + "] for each asset\n"
         "  - states: " + cls + " objects for continuing calculations\n"
         "\n"
         "Input Structure:\n"
         "```\n"
         "inputs = [\n"
         "    [" + series + "],  # Asset 1\n"
         "    [" + series + "],  # Asset 2\n"
         "    ...\n"
         "]\n"
         "```\n"
         "\n"
         "Example:\n"
         "```python\n"
         "import numpy as np\n"
         "import orvik as ov\n"
         "\n"
         "high = np.linspace(10.0, 12.0, 20)\n"
         "low = high - 1.0\n"
         "close = high - 0.5\n"
         "assets = [" + h.arrays + "] * 4\n"
         "outputs, states = ov.indicators." + h.module + ".simd_by_assets(assets, [14.0], None)\n"
         "# outputs[i]: [" + h.lines + "] of asset i\n"
         "# states[i]: " + cls + " of asset i\n"
         "```\n"
         "\n"
         "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
         "use the regular indicator function for each asset individually.";
}

}  // namespace orvik::python::indicators::directional
