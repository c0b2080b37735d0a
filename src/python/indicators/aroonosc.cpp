// Python submodule `aroonosc`.
#include "indicators/aroonosc.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/by_asset/aroonosc.hpp"
#include "indicators/simd_indicators/by_option/aroonosc.hpp"

namespace orvik::python::indicators::aroonosc {

using namespace binding;

ORVIK_PY_CORE(aroonosc, 2, 1);

const IndicatorInfo kInfo = {
    "aroonosc", "Aroon Oscillator", types::IndicatorType::Trend, {"high", "low"}, {"period"}, {"aroonosc"},
    {"aroon_down", "aroon_up"},
    {{"aroonosc", "AROONOSC", {"aroonosc"}, nullptr, types::DisplayType::Indicator},
     {"aroon_down_aroon_up", "Aroon", {"aroon_down", "aroon_up"}, nullptr, types::DisplayType::Indicator}},
};

// The regression submodules' shape (second wording, min_data reading the
// period and adding its one bar exactly), with a simd_by_assets docstring.
const Descriptor kDescriptor = [] {
  Descriptor d = linear_regression::descriptor<Core, 1>("aroonosc", "AroonoscState", &kInfo);
  d.doc_by_assets =
      "Calculate AROONOSC (Aroon Oscillator) for multiple assets using SIMD operations\n"
      "\n"
      "This function processes multiple assets simultaneously for improved performance\n"
      "using SIMD (Single Instruction, Multiple Data) operations.\n"
      "\n"
      "The Aroon Oscillator is the difference between Aroon Up and Aroon Down. It moves\n"
      "between -100 and +100: positive values indicate upward momentum, negative values\n"
      "downward momentum.\n"
      "\n"
      "Parameters:\n"
      "- inputs: Vector of asset inputs, where each asset contains [high, low] arrays\n"
      "- options: Vector containing [period]\n"
      "- optional_outputs: Optional list of booleans for additional outputs [aroon_down, aroon_up]\n"
      "\n"
      "Returns:\n"
      "- Tuple of (outputs, states) where:\n"
      "  - outputs: for each asset its output arrays, the oscillator first\n"
      "  - states: AroonoscState objects for continuing calculations\n"
      "\n"
      "Input Structure:\n"
      "```\n"
      "inputs = [\n"
      "    [high, low],  # Asset 1\n"
      "    [high, low],  # Asset 2\n"
      "    ...\n"
      "]\n"
      "```\n"
      "\n"
      "Example:\n"
      "```python\n"
      "import numpy as np\n"
      "import orvik as ov\n"
      "\n"
      "def asset(start):\n"
      "    high = np.linspace(start, start + 10.0, 20)\n"
      "    return [high, high - 1.0]\n"
      "\n"
      "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
      "options = [14.0]  # period\n"
      "outputs, states = ov.indicators.aroonosc.simd_by_assets(assets, options, None)\n"
      "# outputs[i] == [aroonosc] and states[i] belong to asset i + 1\n"
      "```\n"
      "\n"
      "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
      "use the regular indicator function for each asset individually.";
  return d;
}();

int register_aroonosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::aroonosc
