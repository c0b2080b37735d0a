// Python submodule `aroon`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "metadata.hpp"

// The general batch forms come first, then those that work on rows of extremes; Core below picks
// the extreme_rows pair for both assets and option sets.
ORVIK_BATCH_FORMS(aroon)
ORVIK_EXTREME_ROWS_FORMS(aroon)

namespace orvik::python::indicators::aroon {

using namespace binding;

// Over assets, and over option sets that share a period, the lanes take
// their extremes as rows, which costs a fraction of the lanes' own trackers
// (extreme_rows_forms.hpp).
struct Core {
  // Two inputs (high, low) and one option, the period. The _AS lines name the form to call, so a
  // renamed form has to be changed here as well.
  ORVIK_PY_CORE_BODY(aroon, 2, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(aroon, indicator_by_assets_extreme_rows)
  ORVIK_PY_CORE_BY_OPTIONS_AS(aroon, indicator_by_options_extreme_rows)
};

// The minimum is given in two parts, the period from min_data and the 1 from min_data_plus,
// because adding 1 to the largest 64-bit count inside the lambda would wrap round to 0. For period
// 14 the parts are 14 and 1, so 15 bars are needed, and the example supplies 20. The lambda reads
// o[0] without a check of its own, so it relies on at least one option being present. The output
// order is aroon_down, then aroon_up; the three doc texts state it and must change together with
// it.
const Descriptor kDescriptor = glue::oscillator<metadata::aroon, Core>({
    .label = "AROON",
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = [](std::span<const double> o) { return common::to_count(o[0]); },
    .min_data_plus = 1,
    .doc_indicator = docs::calculate({
        .title = "AROON (Aroon Trend Indicator)",
        .about =
            "The Aroon indicator identifies trend changes and the strength of a trend. It consists of\n"
            "two lines, Aroon Up and Aroon Down, which move between 0 and 100.",
        .inputs = "List of NumPy arrays [high, low]",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs (none available)",
        .returns = "Tuple of (outputs, state) where outputs is [aroon_down, aroon_up]",
    }),
    .doc_by_assets = docs::by_assets(metadata::aroon, {
        .title = "AROON (Aroon Trend Indicator)",
        .about =
            "Aroon Up and Aroon Down move between 0 and 100: values near 100 show a strong trend\n"
            "(a recent extreme), values near 0 a weak one.",
        .options = "Vector containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs (none available for AROON)",
        .outputs = "[aroon_down, aroon_up] for each asset",
        .states = docs::States::Objects,
        .example =
            "def asset(start):\n"
            "    high = np.linspace(start, start + 10.0, 20)\n"
            "    return [high, high - 1.0]\n"
            "\n"
            "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
            "options = [14.0]  # period\n"
            "outputs, states = ov.indicators.aroon.simd_by_assets(assets, options, None)\n"
            "# outputs[i] == [aroon_down, aroon_up] and states[i] belong to asset i + 1\n",
        .note = docs::Note::Short,
    }),
    .get_info_text = "AROON State - internal state for Aroon Trend Indicator",
    .doc_batch = docs::batch(metadata::aroon, "[aroon_down, aroon_up]"),
});

// Non-zero from register_module means the Python error is set; it is returned as it is, which
// makes the registry loop stop.
int register_aroon_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::aroon
