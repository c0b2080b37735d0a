// Python submodule `cci`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// The paths the batch forms take (beside the engine's frames, which
// by_asset/cci.cpp and by_option/cci.cpp define too).
ORVIK_BATCH_FORMS_AS(cci, indicator_by_assets_lanes_or_one_series, indicator_by_options_lanes_or_one_series)

namespace orvik::python::indicators::cci {

namespace core = ::orvik::indicators::cci;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(cci, 3, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(cci, indicator_by_assets_lanes_or_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(cci, indicator_by_options_lanes_or_one_series)
};

// No option value is checked here: the core refuses the period, and
// min_data answers for any period.
const Descriptor kDescriptor = glue::oscillator<metadata::cci, Core>({
    .label = "CCI",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "CCI (Commodity Channel Index)",
        .about =
            "The Commodity Channel Index (CCI) is a momentum indicator that measures the\n"
            "variation of a security's price from its statistical mean.",
        .inputs = "List of numpy arrays [high, low, close]",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs [sma, md, typprice]",
        .returns = "Tuple of (outputs, state) where outputs is [cci_line] + optional outputs",
    }),
    .doc_by_assets = docs::by_assets(metadata::cci, {
        .title = "CCI (Commodity Channel Index)",
        .simd_paragraph = false,
        .about =
            "The Commodity Channel Index measures the variation of a price from its statistical\n"
            "mean. Values above +100 read as overbought, values below -100 as oversold.",
        .options = "Vector containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs [sma, md, typprice]",
        .outputs = "[cci] plus the selected optional outputs for each asset",
        .states = docs::States::Objects,
        .example =
            "def asset(start):\n"
            "    close = np.linspace(start, start + 10.0, 60)  # at least 39 bars for period 20\n"
            "    return [close + 1.0, close - 1.0, close]\n"
            "\n"
            "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
            "options = [20.0]\n"
            "outputs, states = ov.indicators.cci.simd_by_assets(assets, options, None)\n",
        .note = docs::Note::Short,
    }),
    .doc_batch = docs::batch(metadata::cci, "[cci] + optional outputs [sma, md, typprice]"),
});

int register_cci_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::cci
