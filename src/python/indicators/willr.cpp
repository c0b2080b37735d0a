// Python submodule `willr`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/willr.hpp"
#include "metadata.hpp"

// Binds the willr core, which takes high, low and close and one period, to Python. Both engine
// batch forms are set up, but Core uses the engine only over options and sends assets to the
// one-series form declared below. The descriptor adds messages, the minimum length and docstrings,
// and registration hands it on.
ORVIK_BATCH_FORMS(willr)

// Over assets each asset's own one-series call, which costs less than the
// lanes in lock step (the engine's frame, indicator_by_assets) and gives the
// same values and states.
namespace orvik::indicators::simd_indicators::by_asset::willr {
// This sits beside the engine's indicator_by_assets in the same namespace, so the two need
// different names; Core picks one by name.
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::willr, indicator_by_assets_one_series)
}

namespace orvik::python::indicators::willr {

namespace core = ::orvik::indicators::willr;
using namespace binding;

struct Core {
  // Three input arrays and one option, in the order high, low, close that the docstrings promise.
  ORVIK_PY_CORE_BODY(willr, 3, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(willr, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS(willr)
};

// One string serves both the indicator call and min_data, so the two report a wrong option count
// in the same words.
const char* const kOptionCount = "WILLR requires exactly 1 option: period";

// Period 14 needs 14 + 1 = 15 bars, the figure the by-assets example quotes, so keep the two in
// step. The documented scale runs from 0 to 100 without the minus sign often seen for Williams %R:
// with a highest high of 20 and a lowest low of 10, a close of 17.5 stands at 25.
const Descriptor kDescriptor = glue::oscillator<metadata::willr, Core>({
    .label = "WILLR",
    .option_count_message = kOptionCount,
    .min_data_count_message = kOptionCount,
    // The period's count plus one, added past the largest count without wrapping.
    .min_data = [](std::span<const double> o) { return common::to_count(o[0]); },
    .min_data_plus = 1,
    .doc_indicator = docs::calculate({
        .title = "WILLR (Williams %R)",
        .about =
            "Williams %R is a momentum indicator that places each close within the highest high\n"
            "and lowest low of the last `period` bars, on a scale from 0 (at the highest high)\n"
            "to 100 (at the lowest low), to show overbought and oversold levels.",
        .inputs = "List of arrays [high, low, close]",
        .options = "[period]",
        .optional_outputs = "Optional list of booleans for [min, max]",
        .returns =
            "Tuple of (outputs, state): the willr line followed by the selected optional outputs,\n"
            "  and a WillrState for continuing calculations",
    }),
    .doc_by_assets = docs::by_assets(metadata::willr, {
        .title = "Williams %R",
        .options = "Vector containing [period]",
        .optional_outputs = "Optional list of booleans for [min, max]",
        .outputs = "[willr] plus the selected optional outputs for each asset",
        .states = docs::States::PerAsset,
        .example =
            "def asset(start):\n"
            "    close = np.linspace(start, start + 10.0, 30)  # at least 15 bars for period 14\n"
            "    return [close + 1.0, close - 1.0, close]\n"
            "\n"
            "inputs = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
            "options = [14.0]  # period\n"
            "outputs, states = ov.indicators.willr.simd_by_assets(inputs, options, None)\n",
        .note = docs::Note::Short,
    }),
    .doc_batch = docs::batch(metadata::willr, "[willr]"),
});

int register_willr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::willr
