// Python submodule `adx`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/adx.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// The by-assets and by-options forms, declared before the namespace whose Core is built on them.
ORVIK_BATCH_FORMS(adx)

namespace orvik::python::indicators::adx {

namespace core = ::orvik::indicators::adx;
using namespace binding;

// Three inputs (high, low, close) and one option, the period.
ORVIK_PY_CORE(adx, 3, 1);

// The numeric min_data is passed as a template argument, so the adapter that takes the period from
// the options is fixed at compile time. For period 14 the minimum is 28 bars, and the example's 40
// leave room above it; check that margin when changing its period. The example repeats one asset
// four times, so its four results are equal. The optional outputs [dx, atr, tr] are listed in all
// three doc texts and must keep the same order in each. Designated initializers must also follow
// the declaration order of the struct they fill.
const Descriptor kDescriptor = glue::oscillator<metadata::adx, Core>({
    .label = "ADX",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "ADX (Average Directional Index)",
        .about = "ADX measures the strength of a trend, regardless of its direction.",
        .inputs = "[high, low, close] arrays",
        .options = "[period]",
        .optional_outputs = "Optional list of booleans selecting [dx, atr, tr]",
        .returns =
            "Tuple of (outputs, state): outputs is [adx_line] plus the selected optional outputs,\n"
            "  state an AdxState for continuing calculations",
    }),
    .doc_by_assets = docs::by_assets(metadata::adx, {
        .title = "ADX (Average Directional Index)",
        .about =
            "ADX measures the strength of a trend, regardless of its direction. It ranges from 0 to 100,\n"
            "and higher values indicate stronger trends.",
        .options = "Vector containing [period] for the ADX calculation",
        .optional_outputs = "Optional list of booleans for additional outputs [dx, atr, tr]",
        .outputs = "[adx] plus the selected optional outputs for each asset",
        .states = docs::States::PerAsset,
        .example =
            "high = np.linspace(10.0, 12.0, 40)  # adx(14) needs min_data([14.0]) = 28 bars\n"
            "low = high - 1.0\n"
            "close = high - 0.5\n"
            "assets = [[high, low, close]] * 4\n"
            "outputs, states = ov.indicators.adx.simd_by_assets(assets, [14.0], None)\n",
        .note = docs::Note::Short,
    }),
    .doc_batch = docs::batch(metadata::adx, "[adx] + optional outputs [dx, atr, tr]"),
});

int register_adx_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::adx
