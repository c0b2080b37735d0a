// Python submodule `aroonosc`.
#include "binding/docs.hpp"
#include "indicators/aroonosc.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(aroonosc)
ORVIK_EXTREME_ROWS_FORMS(aroonosc)

namespace orvik::python::indicators::aroonosc {

using namespace binding;

// Over assets, and over option sets that share a period, the lanes take
// their extremes as rows, which costs a fraction of the lanes' own trackers
// (extreme_rows_forms.hpp).
struct Core {
  ORVIK_PY_CORE_BODY(aroonosc, 2, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(aroonosc, indicator_by_assets_extreme_rows)
  ORVIK_PY_CORE_BY_OPTIONS_AS(aroonosc, indicator_by_options_extreme_rows)
};

// The regression submodules' shape (second wording, min_data reading the
// period and adding its one bar exactly), with a simd_by_assets docstring.
const Descriptor kDescriptor = [] {
  Descriptor d = linear_regression::descriptor<metadata::aroonosc, Core, 1>();
  d.doc_by_assets = docs::by_assets(metadata::aroonosc, {
      .title = "AROONOSC (Aroon Oscillator)",
      .about =
          "The Aroon Oscillator is the difference between Aroon Up and Aroon Down. It moves\n"
          "between -100 and +100: positive values indicate upward momentum, negative values\n"
          "downward momentum.",
      .options = "Vector containing [period]",
      .optional_outputs = "Optional list of booleans for additional outputs [aroon_down, aroon_up]",
      .outputs = "for each asset its output arrays, the oscillator first",
      .states = docs::States::Objects,
      .example =
          "def asset(start):\n"
          "    high = np.linspace(start, start + 10.0, 20)\n"
          "    return [high, high - 1.0]\n"
          "\n"
          "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
          "options = [14.0]  # period\n"
          "outputs, states = ov.indicators.aroonosc.simd_by_assets(assets, options, None)\n"
          "# outputs[i] == [aroonosc] and states[i] belong to asset i + 1\n",
      .note = docs::Note::Short,
  });
  return d;
}();

int register_aroonosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::aroonosc
